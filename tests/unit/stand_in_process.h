#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace tavrin {

// The stand-in gateway as a child process that answers every request alike,
// on a free port of 127.0.0.1. Started with fork and exec rather than
// QProcess: under user-mode emulation QProcess cannot create its child.
class StandInProcess {
public:
    explicit StandInProcess(const QStringList &replyArguments);
    ~StandInProcess();
    StandInProcess(const StandInProcess &) = delete;
    StandInProcess &operator=(const StandInProcess &) = delete;

    bool listening() const { return !port.isEmpty(); }
    quint16 portNumber() const { return port.toUShort(); }
    QString url(const char *path = "") const;

    // Ends the process and returns the request lines it saw.
    QList<QByteArray> requests();

private:
    void stop();
    // Reads what the child wrote until a whole line is there or the wait is over.
    QByteArray readLine(int waitMs);

    pid_t child = -1;
    int output = -1;  // the read end of the child's standard output
    QByteArray received;
    QString port;
};

}  // namespace tavrin
