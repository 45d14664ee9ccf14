#pragma once

#include "core/masterdata/tariff.h"

#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace opx {

class AppContext;

// What a download of the tariff file came to. Only Saved wrote the file; in
// every other case title and text are the message to show (an empty title is
// a plain box).
struct TariffDownload {
    enum class Status { Saved, NotFound, Empty, TransferError, TimedOut, WriteError, NoAddress, TooLarge };
    Status status = Status::TransferError;
    QString title;
    QString text;
    QString path;  // the file written, for Saved
};

// Bytes received and expected (-1 while unknown).
using DownloadProgress = std::function<void(qint64 received, qint64 total)>;

// fncHTMLGet with the time-out: fetches the document at url and writes it
// unchanged to path, replacing the file in one step. A document containing
// "page cannot be found" (any letter case), a transfer error, an empty
// document and a transfer still running after timeoutMs (then cancelled) write
// nothing; what was received before a transfer error is dropped. done is
// called exactly once, from the event loop, never from within this call.
void startTariffDownload(QNetworkAccessManager& network, const QString& url, const QString& path, int timeoutMs,
                         std::function<void(const TariffDownload&)> done, const DownloadProgress& progress = {});

// The same, waiting in a local event loop: events go on being handled.
TariffDownload downloadTariff(QNetworkAccessManager& network, const QString& url, const QString& path, int timeoutMs,
                              const DownloadProgress& progress = {});

// The time-out of the tariff download in milliseconds: the workstation's
// setting, 30,000 when it is unset or no positive number.
int tariffTimeout(const AppContext& ctx);

// "&Internet" of the import window: fetches the file of parameter 261 into
// "tarif.tmp" of the program folder and applies it. The import's result when
// the file was saved. Without a download address (tariffDownloadAddress) it
// says so at once (NoAddress) and touches no network.
struct TariffInternet {
    TariffDownload download;
    std::optional<TariffResult> import;
};
TariffInternet fncKassInternet(AppContext& ctx, QNetworkAccessManager& network, const TariffProgress& progress = {},
                               const DownloadProgress& downloadProgress = {});

}  // namespace opx
