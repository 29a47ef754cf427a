// The least a Qt program can do for one request: one GET through a new
// QNetworkAccessManager, waited for in a local event loop, body to stdout.
// The send benchmark measures tavrin against this.
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavrin_floor URL\n");
        return 2;
    }
    QNetworkAccessManager manager;
    QNetworkReply *reply =
        manager.get(QNetworkRequest(QUrl(QString::fromUtf8(argv[1]), QUrl::TolerantMode)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QByteArray body = reply->readAll();
    std::fwrite(body.constData(), 1, static_cast<size_t>(body.size()), stdout);
    const bool ok = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok ? 0 : 1;
}
