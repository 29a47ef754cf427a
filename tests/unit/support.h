#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace tavrin {

// An argument list as main receives it: the program name, then the words.
// getopt reorders the list in place, so argv() points into this object.
class ArgumentList {
public:
    explicit ArgumentList(std::vector<std::string> arguments) : words(std::move(arguments))
    {
        words.insert(words.begin(), "tavrin");
        for (std::string &word : words)
            pointers.push_back(word.data());
        pointers.push_back(nullptr);
    }
    ArgumentList(const ArgumentList &) = delete;
    ArgumentList &operator=(const ArgumentList &) = delete;

    int argc() const { return static_cast<int>(words.size()); }
    char **argv() { return pointers.data(); }
    std::string at(int i) const { return pointers.at(i); }

private:
    std::vector<std::string> words;
    std::vector<char *> pointers;
};

// Words as a failing case names them: each in brackets, so that an empty word
// or one with spaces shows.
inline std::string describe(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &word : words)
        text += (text.empty() ? "[" : " [") + word + "]";
    return text;
}

// The words a path receives, as byte strings.
inline QList<QByteArray> wordList(const std::vector<std::string> &words)
{
    QList<QByteArray> list;
    for (const std::string &word : words)
        list.append(QByteArray::fromStdString(word));
    return list;
}

// Every message of the debug channel while it exists, instead of standard error.
class DebugCapture {
public:
    struct Message {
        QtMsgType type;
        QString category;
        QString text;
    };

    DebugCapture() : previous(qInstallMessageHandler(capture)) { messages().clear(); }
    ~DebugCapture() { qInstallMessageHandler(previous); }
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;

    static std::vector<Message> &messages()
    {
        static std::vector<Message> captured;
        return captured;
    }

    // The texts alone, UTF-8.
    static std::vector<std::string> texts()
    {
        std::vector<std::string> lines;
        for (const Message &message : messages())
            lines.push_back(message.text.toStdString());
        return lines;
    }

private:
    static void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        messages().push_back({type, QString::fromUtf8(context.category), text});
    }

    QtMessageHandler previous;
};

// Everything written to std::cout while it exists.
class StandardOutputCapture {
public:
    StandardOutputCapture() : previous(std::cout.rdbuf(buffer.rdbuf())) {}
    ~StandardOutputCapture() { std::cout.rdbuf(previous); }
    StandardOutputCapture(const StandardOutputCapture &) = delete;
    StandardOutputCapture &operator=(const StandardOutputCapture &) = delete;

    std::string text() const { return buffer.str(); }

private:
    std::ostringstream buffer;
    std::streambuf *previous;
};

}  // namespace tavrin
