/*
 * Looks for gateway servers on the local networks. newipscan collects the address of every
 * interface, and addressPrefixes keeps the plain IPv4 prefixes. ipscan then walks hosts 1 to 254
 * under each prefix, one host after another. For each host, scanHost probes the gateway port with
 * a TCP socket and fetches the root page within the scan timeout. It reports the host only when
 * that page carries the server marker, and a fetch that fails after a successful probe prints the
 * connection-refused pair instead.
 */
#include "scan.h"

#include <QNetworkInterface>
#include <QString>
#include <QTcpSocket>

#include "body_text.h"
#include "byte_checks.h"
#include "console.h"
#include "gateway.h"
#include "status_page.h"

namespace tavrin {

namespace {

constexpr char kSegmentLine[] = "正在扫描ip段:";
constexpr char kSegmentLineEnd[] = "...";
constexpr char kReportLineStart[] = "ip:";
constexpr char kReportLinePort[] = "端口:8060已启动 ";
constexpr char kScanFinished[] = "扫描完成";
constexpr char kLoopbackAddress[] = "127.0.0.1";
constexpr int kFirstHost = 1;
constexpr int kLastHost = 254;

QByteArray cutAfterLastDot(QByteArray text)
{
    while (!text.isEmpty() && !text.endsWith('.'))
        text.chop(1);
    return text;
}

// Keeps "端口" in one column for host numbers of one, two and three digits.
QString alignment(int hostNumber)
{
    // Host 7 gets two spaces, 42 gets one and 200 gets none, so every host number fills three
    // columns.
    if (hostNumber < 10)
        return QStringLiteral("  ");
    return hostNumber < 100 ? QStringLiteral(" ") : QString();
}

void reportHost(const QString &hostText, const statusPage &page)
{
    // The queue text follows the port on the same line. The modem lines come next, or a blank line
    // when there are none.
    debugMessage().noquote() << kReportLineStart << hostText << kReportLinePort << page.queueText;
    if (page.modemLines.isEmpty())
        blankLine();
    else
        debugMessage().noquote() << page.modemLines;
}

void scanHost(const QByteArray &prefix, int hostNumber, bool colour, Destination debugChannel)
{
    const QString hostText = QString::fromUtf8(prefix) + QString::number(hostNumber);
    QTcpSocket probe;
    if (!probeHost(probe, hostText, kGatewayPort))
        return;
    // Declared after the probe so that it ends first, as the host's turn does.
    pageFetch fetch = fetchPage(rootUrl(hostText, QString::fromLatin1(kGatewayPortText)),
                                QDeadlineTimer(kScanFetchTimeoutMs), kRootPageCapBytes);
    if (!fetch.ok) {
        reportPair(kConnectionRefused);
        return;
    }
    const statusPage page = scanStatusPage(bodyText(std::move(fetch.body)), colour, debugChannel);
    // A page without the server marker belongs to some other server and is passed over without
    // output.
    if (!page.hasMarker)
        return;
    probe.disconnectFromHost();
    reportHost(hostText + alignment(hostNumber), page);
}

}  // namespace

QList<QByteArray> addressPrefixes(const QList<QByteArray> &addressTexts)
{
    QList<QByteArray> prefixes;
    for (const QByteArray &text : addressTexts) {
        // IPv6 texts hold ":" and so never pass.
        if (!isDigitsAndDots(text) || text == kLoopbackAddress || text.isEmpty())
            continue;
        // A text without a dot would leave no prefix, and host numbers alone
        // would be read as addresses far from any local network.
        const QByteArray prefix = cutAfterLastDot(text);
        if (!prefix.isEmpty())
            prefixes.append(prefix);
    }
    return prefixes;
}

QList<QByteArray> newipscan()
{
    QList<QByteArray> addressTexts;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &networkInterface : interfaces) {
        const QList<QNetworkAddressEntry> entries = networkInterface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries)
            addressTexts.append(entry.ip().toString().toUtf8());
    }
    return addressPrefixes(addressTexts);
}

void ipscan(bool colour, Destination debugChannel)
{
    const QList<QByteArray> prefixes = newipscan();
    for (const QByteArray &prefix : prefixes) {
        debugMessage().noquote() << kSegmentLine << prefix << kSegmentLineEnd;
        // Hosts 0 and 255 are never tried. Each host's probe and fetch finish before the next host
        // starts.
        for (int hostNumber = kFirstHost; hostNumber <= kLastHost; ++hostNumber)
            scanHost(prefix, hostNumber, colour, debugChannel);
    }
    debugMessage() << kScanFinished;
}

}  // namespace tavrin
