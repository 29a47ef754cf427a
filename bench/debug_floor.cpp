// The least the debug channel costs for a read's lines: every line of a file
// handed to Qt's default message handler as a message of its own, as tavrin
// hands a read's records, and nothing else. The read benchmark sets its
// target against this.
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavrin_debug_floor LINES_FILE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray lines = file.readAll();
    const QMessageLogContext context(nullptr, 0, nullptr, "default");
    for (int start = 0; start < lines.size();) {
        int end = lines.indexOf('\n', start);
        if (end < 0)
            end = lines.size();
        qt_message_output(QtDebugMsg, context, QString::fromUtf8(lines.constData() + start, end - start));
        start = end + 1;
    }
    return 0;
}
