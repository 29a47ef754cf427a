#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace tavrin::fuzz {

// A broken property is a finding: libFuzzer keeps the input that made it.
inline void require(bool holds, const char *property)
{
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<int>(size));
}

// Decoded text as a terminal (or, with terminal false, a file) is to show it
// when it came from a server, written from the rule itself: a NUL as U+FFFD
// everywhere; on a terminal also every C0 control but tab, line feed and
// carriage return, DEL and every C1 control.
inline QString shownReference(QString text, bool terminal)
{
    for (QChar &c : text) {
        const ushort u = c.unicode();
        const bool control = (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || (u >= 0x7F && u <= 0x9F);
        if (u == 0 || (terminal && control))
            c = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

// The scanners print nothing, but Qt may warn; keep the runs quiet and fast.
inline void silenceQt()
{
    static const bool done = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    (void)done;
}

}  // namespace tavrin::fuzz
