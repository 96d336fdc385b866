// SPDX-License-Identifier: MIT
#include "alerts/channels/curltransfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace {
// Enough of a robot's answer to read its error code.
constexpr int longestReply = 64 * 1024;

// A reading position in bytes it does not own; the data must outlive the transfer.
struct Upload
{
    const QByteArray *data;
    qsizetype offset = 0;
};

// Keeps the start of the reply and drops the rest, yet reports all bytes as taken, since libcurl
// fails the transfer on a smaller count. With 65000 bytes held and 1000 arriving, 536 are appended
// to reach 65536.
size_t keepReply(char *data, size_t size, size_t count, void *user)
{
    auto *reply = static_cast<QByteArray *>(user);
    const size_t bytes = size * count;
    if (reply->size() < longestReply)
        reply->append(data, int(std::min<size_t>(bytes, size_t(longestReply - reply->size()))));
    return bytes;
}

// Hands out the next piece, at most what the buffer holds: 1000 bytes through a buffer of 600 go
// as 600, then 400. The 0 after that tells libcurl that the upload is complete.
size_t readUpload(char *buffer, size_t size, size_t count, void *user)
{
    auto *upload = static_cast<Upload *>(user);
    const size_t left = size_t(upload->data->size() - upload->offset);
    const size_t bytes = std::min(size * count, left);
    std::memcpy(buffer, upload->data->constData() + upload->offset, bytes);
    upload->offset += qsizetype(bytes);
    return bytes;
}

// Any result but 0 makes libcurl end the transfer with an error.
int checkAbort(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool> *>(user)->load() ? 1 : 0;
}

// Owns the easy handle and its one list, of headers or recipients, and frees both. It must live
// until the transfer is over, as libcurl uses the list and writes to the error buffer meanwhile.
// curl is null when libcurl could not make a handle.
struct Handle
{
    Handle() : curl(curl_easy_init()) {}
    ~Handle()
    {
        curl_slist_free_all(list);
        if (curl)
            curl_easy_cleanup(curl);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    CURL *curl;
    curl_slist *list = nullptr;
    char error[CURL_ERROR_SIZE] = {};
};

// Sets what posts and mail share. abort and reply are passed as pointers, so both must outlive the
// transfer.
void common(Handle &handle, const QByteArray &url, const QByteArray &caFile, const std::atomic<bool> &abort,
            QByteArray *reply)
{
    CURL *curl = handle.curl;
    // libcurl copies string options such as this one, so the caller's temporary may go afterwards.
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Keeps libcurl from using signals for time-outs, which does not go with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, handle.error);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, CurlTransfer::connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, CurlTransfer::transferTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 asks that the certificate names the host connected to.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    // The progress function, and with it the abort check, is called only when this is off.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkAbort);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool> *>(&abort));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, reply);
}

// Also takes a handle without curl, so that post() and send() report that failure in the same way.
CurlTransfer::Result perform(Handle &handle, CurlTransfer::Result &result)
{
    if (!handle.curl) {
        result.error = QStringLiteral("libcurl 无法初始化");
        return result;
    }
    const CURLcode code = curl_easy_perform(handle.curl);
    if (code != CURLE_OK) {
        // The buffer holds the more exact text but may stay empty; then the general text for the
        // code is used.
        const QString detail = QString::fromUtf8(handle.error).trimmed();
        result.error = detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail;
        return result;
    }
    curl_easy_getinfo(handle.curl, CURLINFO_RESPONSE_CODE, &result.status);
    result.completed = true;
    return result;
}
} // namespace

// Later calls do nothing, and one made during the first waits for it to end.
void CurlTransfer::initialise()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlTransfer::Result CurlTransfer::post(const QString &url, const QStringList &headers, const QByteArray &body,
                                        const QString &caFile, const std::atomic<bool> &abort)
{
    Handle handle;
    Result result;
    if (!handle.curl)
        return perform(handle, result);
    common(handle, url.toUtf8(), caFile.toLocal8Bit(), abort, &result.reply);
    for (const QString &header : headers)
        handle.list = curl_slist_append(handle.list, header.toUtf8().constData());
    // No "Expect: 100-continue" round trip before the body.
    handle.list = curl_slist_append(handle.list, "Expect:");
    curl_easy_setopt(handle.curl, CURLOPT_HTTPHEADER, handle.list);
    // Unlike other strings this one is not copied: body must stay unchanged until perform()
    // returns.
    curl_easy_setopt(handle.curl, CURLOPT_POSTFIELDS, body.constData());
    // With the size given, libcurl does not look for a terminating zero, so the body may contain
    // zero bytes.
    curl_easy_setopt(handle.curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    return perform(handle, result);
}

CurlTransfer::Result CurlTransfer::send(const Mail &mail, const QString &caFile, const std::atomic<bool> &abort)
{
    Handle handle;
    Result result;
    if (!handle.curl)
        return perform(handle, result);
    const QString scheme = mail.implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp");
    const QString url = QStringLiteral("%1://%2:%3").arg(scheme, mail.host).arg(mail.port);
    common(handle, url.toUtf8(), caFile.toLocal8Bit(), abort, &result.reply);
    // STARTTLS or nothing: no login or mail in the clear.
    curl_easy_setopt(handle.curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    const QByteArray user = mail.user.toUtf8();
    const QByteArray password = mail.password.toUtf8();
    // Without a user no login is set up.
    if (!user.isEmpty()) {
        curl_easy_setopt(handle.curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle.curl, CURLOPT_PASSWORD, password.constData());
    }
    // The envelope's addresses go in angle brackets; the message's own header lines are separate
    // from them.
    const QByteArray from = '<' + mail.from.toUtf8() + '>';
    curl_easy_setopt(handle.curl, CURLOPT_MAIL_FROM, from.constData());
    for (const QString &recipient : mail.recipients)
        handle.list = curl_slist_append(handle.list, ('<' + recipient.toUtf8() + '>').constData());
    curl_easy_setopt(handle.curl, CURLOPT_MAIL_RCPT, handle.list);
    // Lives on the stack, which is enough because perform() blocks until the transfer ends.
    Upload upload{&mail.message};
    curl_easy_setopt(handle.curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(handle.curl, CURLOPT_READDATA, &upload);
    // Makes libcurl send a mail, taking its text from readUpload().
    curl_easy_setopt(handle.curl, CURLOPT_UPLOAD, 1L);
    return perform(handle, result);
}
