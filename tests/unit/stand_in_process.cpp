#include "stand_in_process.h"

#include <QElapsedTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "gateway.h"

namespace tavrin {

namespace {

constexpr int kStartWaitMs = 60000;
constexpr int kStopWaitMs = 10000;
constexpr int kPollMs = 50;

// True once the child has ended, waiting at most waitMs for it.
bool reaped(pid_t child, int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const pid_t done = waitpid(child, nullptr, WNOHANG);
        // A result of 0 means the child is still running. An error other than EINTR, such as a
        // child already reaped, also counts as ended, since no later call could report it.
        if (done == child || (done < 0 && errno != EINTR))
            return true;
        if (waited.elapsed() >= waitMs)
            return false;
        usleep(kPollMs * 1000);
    }
}

}  // namespace

StandInProcess::StandInProcess(const QStringList &replyArguments)
{
    std::vector<std::string> words{TAVRIN_PYTHON, TAVRIN_GATEWAY_SCRIPT, "--host", "127.0.0.1",
                                   "--port", "0"};
    for (const QString &argument : replyArguments)
        words.push_back(argument.toStdString());
    // argv is built before fork so that the child only calls dup2, execv and _exit. Its pointers
    // stay valid because words lives until the constructor returns.
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int ends[2];
    // Both ends close on exec, but the copy dup2 puts on standard output has no such flag, so the
    // script keeps only that end. Closing the write end in the parent lets the read end see end of
    // file once the child exits.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    child = fork();
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(ends[1]);
    if (child < 0) {
        close(ends[0]);
        return;
    }
    output = ends[0];
    // The first line must be three words starting with listening, with the port third. Anything
    // else, or no line within 60 s, leaves port empty, so listening() is false.
    const QList<QByteArray> listening = readLine(kStartWaitMs).trimmed().split(' ');
    if (listening.size() == 3 && listening[0] == "listening")
        port = QString::fromLatin1(listening[2]);
}

StandInProcess::~StandInProcess()
{
    stop();
    if (output >= 0)
        close(output);
}

QString StandInProcess::url(const char *path) const
{
    return rootUrl(QStringLiteral("127.0.0.1"), port) + QLatin1String(path);
}

QList<QByteArray> StandInProcess::requests()
{
    stop();
    // The child is gone, so the pipe holds all it wrote and then ends.
    char buffer[4096];
    while (output >= 0) {
        const ssize_t got = read(output, buffer, sizeof buffer);
        if (got > 0)
            received.append(buffer, static_cast<int>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    QList<QByteArray> lines;
    for (const QByteArray &line : received.split('\n')) {
        if (line.startsWith("request "))
            lines.append(line.mid(8));
    }
    return lines;
}

void StandInProcess::stop()
{
    if (child <= 0)
        return;
    kill(child, SIGTERM);
    // SIGTERM comes first, then SIGKILL after 10 s. child becomes -1, so the destructor's later
    // stop does nothing.
    if (!reaped(child, kStopWaitMs)) {
        kill(child, SIGKILL);
        reaped(child, kStopWaitMs);
    }
    child = -1;
}

QByteArray StandInProcess::readLine(int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    // poll waits at most 50 ms, so the deadline is rechecked; a read of 0 means the child closed
    // its output.
    while (!received.contains('\n') && waited.elapsed() < waitMs) {
        pollfd ready{output, POLLIN, 0};
        if (poll(&ready, 1, kPollMs) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(output, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got > 0)
            received.append(buffer, static_cast<int>(got));
    }
    const int end = received.indexOf('\n');
    if (end < 0)
        return QByteArray();
    const QByteArray line = received.left(end);
    received.remove(0, end + 1);
    return line;
}

}  // namespace tavrin
