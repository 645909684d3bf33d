#pragma once
// Runs a quillo-service of the build on a free loopback port with a temporary data folder.
// Link Qt6::Network and quillo_wire to use call()/post().
#include "wire/Envelope.h"
#include "wire/Scrambler.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <memory>

class ServiceProcess {
public:
    explicit ServiceProcess(QStringList extraArgs = {}) : extraArgs_(std::move(extraArgs)) {}
    ~ServiceProcess() { stop(); }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    static QString binary() { return QStringLiteral(QUILLO_SERVICE_BIN); }

    // Starts the service and waits for its listening line. A second start after stop() uses the
    // same data folder and the same port.
    bool start(int timeoutMs = 30000) {
        if (isRunning())
            return true;
        if (!dir_.isValid())
            return false;
        proc_ = std::make_unique<QProcess>();
        proc_->setProgram(binary());
        QStringList args{"--host", "127.0.0.1", "--port", QString::number(port_),
                         "--data", dataDir()};
        args += extraArgs_;
        proc_->setArguments(args);
        proc_->setStandardErrorFile(dir_.filePath("service-stderr.log"), QIODevice::Append);
        proc_->start();
        if (!proc_->waitForStarted(timeoutMs))
            return fail("service did not start");
        const QRegularExpression re(
            QStringLiteral("^quillo-service listening on http://([^:]+):(\\d+)\\s*$"));
        QDeadlineTimer deadline(timeoutMs);
        QByteArray out;
        while (!deadline.hasExpired()) {
            if (!proc_->canReadLine() && !proc_->waitForReadyRead(200)) {
                if (proc_->state() == QProcess::NotRunning)
                    return fail("service ended before listening");
                continue;
            }
            while (proc_->canReadLine()) {
                const QString line = QString::fromUtf8(proc_->readLine());
                const auto m = re.match(line.trimmed());
                if (m.hasMatch()) {
                    port_ = m.captured(2).toInt();
                    return true;
                }
            }
        }
        return fail("no listening line");
    }

    void stop() {
        // Close our keep-alive connections first; the service waits for open ones on exit.
        nam_.reset();
        if (!proc_)
            return;
        if (proc_->state() != QProcess::NotRunning) {
            proc_->terminate();
            if (!proc_->waitForFinished(10000)) {
                proc_->kill();
                proc_->waitForFinished(5000);
            }
        }
        proc_.reset();
    }

    bool isRunning() const { return proc_ && proc_->state() == QProcess::Running; }
    int port() const { return port_; }
    // The running service's process id (0 when not running); benchmarks read its memory.
    qint64 pid() const { return isRunning() ? proc_->processId() : 0; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    QString dataDir() const { return dir_.path(); }
    QString error() const { return error_; }
    // The service's stderr log so far (one line per request).
    QString log() const {
        QFile f(dir_.filePath("service-stderr.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The last verification code sent to this number for this kind ("zc", "zhmm"), from the
    // service's outbox; "" when none was sent.
    QString lastVerifyCode(const QString& mobile, const QString& kind) const {
        QFile f(dir_.filePath("vcode-outbox.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QRegularExpression re(" " + QRegularExpression::escape(mobile) + " " +
                                    QRegularExpression::escape(kind) + " (\\d{6})$");
        QString code;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const auto m = re.match(QString::fromUtf8(line));
            if (m.hasMatch())
                code = m.captured(1);
        }
        return code;
    }

    // Runs the service binary on this data folder with the given arguments and waits.
    // Returns the exit code (-1 when it did not run); stdout goes to *output.
    int runAdmin(const QStringList& args, QString* output = nullptr) const {
        QProcess p;
        p.setProgram(binary());
        p.setArguments(QStringList{"--data", dataDir()} + args + extraSettings());
        p.start();
        if (!p.waitForStarted(10000) || !p.waitForFinished(60000))
            return -1;
        if (output)
            *output = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Creates an enterprise account with its main user; returns the account id, 0 on failure.
    qint64 addAccount(const QString& mobile, const QString& company, const QString& mainUser,
                      const QString& password) const {
        return idFrom(runAdminOut({"--add-account", mobile, company, mainUser, password}), 1);
    }
    // Adds a user to the account of the mobile number; returns the user id, 0 on failure.
    qint64 addUser(const QString& mobile, const QString& name, const QString& password) const {
        return idFrom(runAdminOut({"--add-user", mobile, name, password}), 2);
    }

    // POSTs a body to the operation endpoint; returns the reply body (empty on failure).
    QByteArray post(const QByteArray& body,
                    const QByteArray& contentType = "application/x-www-form-urlencoded",
                    int* httpStatus = nullptr) const {
        QNetworkRequest req(QUrl(baseUrl() + "/index.php/ExeToPhpFunction/executeData"));
        req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        return wait(nam().post(req, body), httpStatus);
    }

    // Sends one operation as the client does; userPart is the RequestUserData text.
    QByteArray call(const std::string& op, const std::string& args,
                    const std::string& userPart = R"({"Login":"1"})",
                    const std::string& requestKey = "731") const {
        return post(formBody(op, args, userPart, requestKey));
    }

    // The form body the client sends for one operation.
    static QByteArray formBody(const std::string& op, const std::string& args,
                               const std::string& userPart = R"({"Login":"1"})",
                               const std::string& requestKey = "731") {
        const std::string u = wire::XorHexCodeUtf8(userPart, requestKey, true);
        const std::string d =
            wire::XorHexCodeUtf8(wire::BuildServiceRequest(op, args), requestKey, true);
        return QByteArray::fromStdString(wire::EncodeForm({{"userdata", u}, {"data", d}}));
    }

    // The user part of a logged-in session (US_PASS scrambled with the cached-answer key).
    static std::string loggedInPart(const std::string& user, const std::string& password,
                                    qint64 accountId, const std::string& cachedKey = "qsky") {
        wire::Json part = wire::Json::object();
        part["S"] = {{"US_Name", user},
                     {"US_PASS", wire::XorHexCodeUtf8(password, cachedKey, true)},
                     {"LocalIp", "127.0.0.1"},
                     {"LocalName", "test"}};
        part["M"] = {{"US_ID", std::to_string(accountId)}};
        return wire::DumpCompact(part);
    }

    // GET or HEAD of any path; returns the body, with the status and the reply for headers.
    QByteArray get(const QString& path, const QByteArray& range = {}, int* httpStatus = nullptr,
                   QList<QNetworkReply::RawHeaderPair>* headers = nullptr,
                   bool head = false) const {
        QNetworkRequest req(QUrl(baseUrl() + path));
        if (!range.isEmpty())
            req.setRawHeader("Range", range);
        QNetworkReply* reply = head ? nam().head(req) : nam().get(req);
        return wait(reply, httpStatus, headers);
    }

private:
    bool fail(const QString& why) {
        error_ = why;
        stop();
        return false;
    }

    QStringList extraSettings() const {
        QStringList out;
        for (int i = 0; i + 1 < extraArgs_.size(); ++i)
            if (extraArgs_[i] == "--set")
                out << "--set" << extraArgs_[i + 1];
        return out;
    }

    QString runAdminOut(const QStringList& args) const {
        QString out;
        return runAdmin(args, &out) == 0 ? out : QString();
    }

    // "account <id> user <id>"
    static qint64 idFrom(const QString& out, int which) {
        const QStringList parts = out.split(' ', Qt::SkipEmptyParts);
        if (parts.size() < 4)
            return 0;
        return parts[which == 1 ? 1 : 3].trimmed().toLongLong();
    }

    QNetworkAccessManager& nam() const {
        if (!nam_)
            nam_ = std::make_unique<QNetworkAccessManager>();
        return *nam_;
    }

    static QByteArray wait(QNetworkReply* reply, int* httpStatus,
                           QList<QNetworkReply::RawHeaderPair>* headers = nullptr) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        if (httpStatus)
            *httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (headers)
            *headers = reply->rawHeaderPairs();
        const QByteArray body = reply->isFinished() ? reply->readAll() : QByteArray();
        reply->abort();
        reply->deleteLater();
        return body;
    }

    QStringList extraArgs_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> proc_;
    int port_ = 0;
    QString error_;
    mutable std::unique_ptr<QNetworkAccessManager> nam_;
};
