/*
 * Downloads the tariff file over HTTP with Qt networking and, once it is saved, hands it to the
 * tariff import. startTariffDownload sends a GET and wires three handlers to the reply. A
 * single-shot timer and a size check abort the reply and record why in a shared Cut flag. The
 * finished handler turns the reply into a TariffDownload through outcome. downloadTariff waits for
 * that in a local event loop, and fncKassInternet takes the address and time-out from the context,
 * downloads into "tarif.tmp" and applies it with fncKassAkt.
 */
#include "core/masterdata/tariffdownload.h"

#include "core/common/context.h"
#include "core/common/infile.h"
#include "core/common/settingkeys.h"
#include "core/data/params.h"
#include "core/masterdata/tariff.h"

#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

namespace opx {

namespace {

constexpr int kDefaultTimeout = 30000;
const QString kHint = QStringLiteral("Hinweis");

// The German reason of a failed transfer.
QString transferReason(const QNetworkReply& reply)
{
    switch (reply.error()) {
        case QNetworkReply::ConnectionRefusedError:
            return QStringLiteral("Der Server hat die Verbindung abgelehnt.");
        case QNetworkReply::RemoteHostClosedError:
            return QStringLiteral("Der Server hat die Verbindung vorzeitig beendet.");
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("Der Server wurde nicht gefunden.");
        case QNetworkReply::TimeoutError:
            return QStringLiteral("Der Server antwortet nicht.");
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral("Eine gesicherte Verbindung zum Server war nicht möglich.");
        case QNetworkReply::ProtocolUnknownError:
        case QNetworkReply::ProtocolInvalidOperationError:
            return QStringLiteral("Die Adresse wird nicht unterstützt.");
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
            return QStringLiteral("Der Proxy-Server ist nicht erreichbar.");
        default:
            break;
    }
    // Without an HTTP status the attribute converts to 0, so the text falls through to the generic
    // one; a 404 with the phrase "Not Found" gives "Der Server meldet den Status 404 (Not Found)."
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        const QString reason =
            QString::fromLatin1(reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        return reason.isEmpty() ? QStringLiteral("Der Server meldet den Status %1.").arg(status)
                                : QStringLiteral("Der Server meldet den Status %1 (%2).").arg(status).arg(reason);
    }
    // The number is the QNetworkReply::NetworkError value of the failure.
    return QStringLiteral("Übertragungsfehler (%1).").arg(int(reply.error()));
}

// How a transfer was cut short on this side.
enum class Cut { None, TimedOut, TooLarge };

TariffDownload outcome(QNetworkReply& reply, const QString& url, const QString& path, Cut cut)
{
    TariffDownload r;
    // The cut is checked before the reply's own error, because abort() leaves the reply with an
    // error as well; otherwise a time-out or an oversized file would be reported as a plain
    // transfer error.
    if (cut == Cut::TooLarge) {
        r.status = TariffDownload::Status::TooLarge;
        r.text = QStringLiteral("Die Tarifdatei unter '%1' ist größer als %2 und wird nicht geladen.")
                     .arg(url, fileSizeText(kTariffFileMaxBytes));
        return r;
    }
    if (cut == Cut::TimedOut) {
        r.status = TariffDownload::Status::TimedOut;
        r.title = kHint;
        r.text = QStringLiteral(
                     "Es konnte keine Internetverbindung hergestellt werden!\n"
                     "Bitte prüfen Sie den Zugriff auf '%1' mittels Internetexplorer.")
                     .arg(url);
        return r;
    }
    // The body is read before the error check, so a server page saying "page cannot be found" is
    // reported as NotFound even when it came with an HTTP error status; toLower makes the match
    // ignore letter case.
    const QByteArray body = reply.readAll();
    if (body.toLower().contains("page cannot be found")) {
        r.status = TariffDownload::Status::NotFound;
        r.title = kHint;
        r.text = QStringLiteral("Die gesuchte Datei wurde auf dem Server nicht gefunden!");
        return r;
    }
    if (reply.error() != QNetworkReply::NoError) {
        r.status = TariffDownload::Status::TransferError;
        r.text =
            QStringLiteral("Die Tarifdatei konnte nicht von '%1' geladen werden: %2").arg(url, transferReason(reply));
        return r;
    }
    if (body.isEmpty()) {
        r.status = TariffDownload::Status::Empty;
        r.title = kHint;
        r.text = QStringLiteral("Der Server hat unter '%1' eine leere Datei geliefert.").arg(url);
        return r;
    }
    // QSaveFile writes to a temporary file and only commit() replaces path, so a failed write
    // leaves any earlier file at path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        r.status = TariffDownload::Status::WriteError;
        r.text = QStringLiteral("Die Datei '%1' kann nicht geschrieben werden: %2")
                     .arg(QDir::toNativeSeparators(path), file.errorString());
        return r;
    }
    r.status = TariffDownload::Status::Saved;
    r.path = path;
    return r;
}

}  // namespace

void startTariffDownload(QNetworkAccessManager& network, const QString& url, const QString& path, int timeoutMs,
                         std::function<void(const TariffDownload&)> done, const DownloadProgress& progress)
{
    QNetworkRequest request{QUrl(url)};
    QNetworkReply* reply = network.get(request);
    // Parented to the reply, the timer is destroyed together with it.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    // Shared because the timer, progress and finished handlers all outlive this call and must see
    // the same cause.
    auto cut = std::make_shared<Cut>(Cut::None);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, cut] {
        *cut = Cut::TimedOut;
        reply->abort();
    });
    // The body is held until it is complete: a server that sends more than a
    // tariff file can be is cut off at the import's own limit.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, cut, progress](qint64 received, qint64 total) {
                         // Only the first cause counts: after an abort, later progress signals
                         // change nothing. total is checked as well as received, so a declared
                         // size of 20 MiB is aborted at the first signal, before 16 MiB have
                         // arrived.
                         if (*cut == Cut::None && (received > kTariffFileMaxBytes || total > kTariffFileMaxBytes)) {
                             *cut = Cut::TooLarge;
                             reply->abort();
                             return;
                         }
                         if (progress)
                             progress(received, total);
                     });
    // finished is also emitted after abort(), so this handler runs for every outcome, including
    // time-outs and oversized files.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, timer, cut, url, path, done = std::move(done)] {
        timer->stop();
        const TariffDownload r = outcome(*reply, url, path, *cut);
        // deleteLater rather than delete, because this code is running inside one of the reply's
        // own signals.
        reply->deleteLater();
        done(r);
    });
    // Started after all connections are made; the time-out covers the whole transfer, not idle
    // time between packets.
    timer->start(timeoutMs);
}

TariffDownload downloadTariff(QNetworkAccessManager& network, const QString& url, const QString& path, int timeoutMs,
                              const DownloadProgress& progress)
{
    QEventLoop loop;
    TariffDownload result;
    bool finished = false;
    startTariffDownload(
        network, url, path, timeoutMs,
        [&](const TariffDownload& r) {
            result = r;
            finished = true;
            loop.quit();
        },
        progress);
    // Skipping exec() when done has already run avoids a loop that nothing would ever quit.
    if (!finished)
        loop.exec();
    return result;
}

int tariffTimeout(const AppContext& ctx)
{
    bool ok = false;
    // " 45000 " gives 45000 after trimming; "abc", "0" and "-5" all give the 30,000 default.
    const int ms = ctx.setting(setting::TariffTimeout).trimmed().toInt(&ok);
    return ok && ms > 0 ? ms : kDefaultTimeout;
}

TariffInternet fncKassInternet(AppContext& ctx, QNetworkAccessManager& network, const TariffProgress& progress,
                               const DownloadProgress& downloadProgress)
{
    TariffInternet r;
    const QString url = tariffDownloadAddress(ctx);
    if (url.isEmpty()) {
        r.download = {TariffDownload::Status::NoAddress, kHint,
                      QStringLiteral("Keine Download-Adresse für die Tarifdatei eingetragen (Parameter 261, "
                                     "Stammdaten/Parameter)."),
                      QString()};
        return r;
    }
    const QString path = QDir(ctx.home()).filePath(QStringLiteral("tarif.tmp"));
    r.download = downloadTariff(network, url, path, tariffTimeout(ctx), downloadProgress);
    // Any other status leaves import empty, so the caller shows only the download's message.
    if (r.download.status == TariffDownload::Status::Saved)
        r.import = fncKassAkt(ctx, QStringLiteral("OPX"), path, progress);
    return r;
}

}  // namespace opx
