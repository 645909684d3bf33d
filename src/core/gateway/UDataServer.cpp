/*
 * Wraps an operation and its arguments in a scrambled envelope, posts it and sorts a blocking
 * call's reply into value, message and success. CallServiceData goes through CallService and that
 * through SendRequest, where a registered local hook may answer before the network is touched. The
 * stream and asynchronous calls skip the hook and post by themselves. All three posting paths
 * probe the connection first. The session supplies the identity for each envelope and takes in the
 * reply's MESSTip.
 */
#include "UDataServer.h"

#include "BodyPipe.h"
#include "ClientSettings.h"
#include "HostInfo.h"
#include "UPingServerConn.h"
#include "core/dialogs/TFProgress.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"

#include "wire/Envelope.h"
#include "wire/Json.h"
#include "wire/Scrambler.h"

#include <QThread>
#include <exception>
#include <memory>

namespace core {

namespace {

LocalAnswerHook g_localHook;
bool g_localFromCache = false;

const QString kOffline = QStringLiteral("网络断开，请检查网络是否通畅！部分功能受限");
const QString kNetError = QStringLiteral("网络出错，请稍后重试！");

// The computer's address and name are looked up once per run: listing the network interfaces
// for every call cost more than the call itself.
const std::string& LocalIpOnce() {
    static const std::string ip = HostLocalIp();
    return ip;
}
const std::string& LocalNameOnce() {
    static const std::string name = HostComputerName();
    return name;
}

std::string BuildRequestEnvelope(const std::string& request) {
    // Read for each envelope, so a changed key in the settings takes effect without a restart.
    const std::string key = RequestKey().toStdString();
    return wire::BuildEnvelope(wire::XorHexCodeUtf8(BuildUserData(), key, true),
                               wire::XorHexCodeUtf8(request, key, true));
}

} // namespace

void SetLocalAnswerHook(LocalAnswerHook hook, bool fromCache) {
    // An empty hook clears the flag too. This has to come before the move on the next line, after
    // which the hook can no longer be tested.
    g_localFromCache = fromCache && hook;
    g_localHook = std::move(hook);
}

bool LocalAnswersFromCache() {
    return g_localFromCache;
}

QString ServiceEndpoint() {
    return ServiceBase() + QStringLiteral("/index.php/ExeToPhpFunction/executeData");
}

std::string BuildUserData() {
    const Json& session = SessionHost().UserData();
    if (session.is_object() && session.contains("S") && session["S"].is_object()) {
        const Json& s = session["S"];
        // Gives an empty string for a missing field, so the envelope keeps the same shape;
        // indexing a const JSON object with an absent key would be undefined.
        auto pick = [](const Json& section, const char* key) -> Json {
            return section.is_object() && section.contains(key) ? section[key] : Json("");
        };
        Json user = Json::object();
        user["S"] = Json::object();
        user["S"]["US_Name"] = pick(s, "US_Name");
        user["S"]["US_PASS"] = pick(s, "US_PASS");
        user["S"]["LocalIp"] = LocalIpOnce();
        user["S"]["LocalName"] = LocalNameOnce();
        user["M"] = Json::object();
        user["M"]["US_ID"] = session.contains("M") ? pick(session["M"], "US_ID") : Json("");
        return wire::DumpCompact(user);
    }
    // A session without an "S" object goes out as it stands, without address and computer name.
    return wire::DumpCompact(session);
}

namespace {

// The common end of the blocking and the stream calls. An unreadable reply returns before val or
// the session is touched, and without showMsg it fails silently. A readable one sets val even when
// the service reports failure.
bool ApplyReplyFacts(QWidget* owner, const wire::ReplyFacts& facts, std::string* val,
                     bool showMsg) {
    if (!facts.parsed) {
        if (showMsg)
            ShowInfoMess(owner, kNetError);
        return false;
    }
    if (val)
        *val = facts.valText;
    if (facts.hasMessTip)
        SessionHost().SetUserDataStr("S", "MESSTip", facts.messTipText);
    // Zero counts as failure, like a negative state.
    const bool success = facts.state > 0;
    if (!facts.mess.empty() && (showMsg || !success))
        ShowInfoMess(owner, QString::fromStdString(facts.mess).toHtmlEscaped()); // text, not markup
    return success;
}

} // namespace

bool ParseReply(QWidget* owner, const std::string& reply, std::string& val, bool showMsg) {
    return ApplyReplyFacts(owner, wire::ReadReply(reply), &val, showMsg);
}

// The call runs on this thread's event loop and fills the pipe, the worker empties it through the
// reader, and this function waits in between with the window still painting. The pipe, the facts
// and the worker live on this stack frame, so nothing may return between starting the worker and
// joining it.
bool CallServiceStream(const std::string& op, const std::string& args, ReplyStreamReader& reader,
                       bool showMsg, bool showProgress) {
    const std::string request = wire::BuildServiceRequest(op, args);
    if (!CheckServerConn()) {
        ShowInfoMess(SessionHost().MainWindow(), kOffline);
        return false;
    }
    QStringList fields;
    if (!EnvelopeFields(BuildRequestEnvelope(request), fields))
        return false;
    BodyPipe pipe;
    HttpCall* call = HttpCall::PostFormStream(ServiceEndpoint(), fields, PostTimeouts(), &pipe);
    // The call lives until the reader has ended, so the reader may always ask it for more.
    pipe.SetOnDrained([call] { QMetaObject::invokeMethod(call, [call] { call->Drain(); }); });
    wire::ReplyFacts facts;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        BodyPipeBuf buf(pipe);
        std::istream in(&buf);
        facts = reader.Read(in, [&pipe] { return pipe.Failed(); });
    }));
    worker->start();
    WaitWithProgress(
        worker.get(), SIGNAL(finished()), [&worker] { return worker->isFinished(); }, showProgress);
    // Joins the thread before facts is read and before call, which the drain callback uses, is
    // deleted.
    worker->wait();
    // The reader can end before the transfer does. With a parsed reply the call is still waited
    // for, so that a late transport failure is noticed; otherwise it is deleted unfinished.
    if (!call->IsDone()) {
        if (facts.parsed)
            WaitWithProgress(
                call, SIGNAL(finished()), [call] { return call->IsDone(); }, showProgress);
        else
            facts = {}; // the reader gave up early: the rest of the body is not wanted
    }
    // A transport failure outweighs facts already read, so a reply that broke off is not taken for
    // a success.
    const bool failed = call->IsDone() && call->failure() != HttpCall::fkNone;
    if (failed) {
        ShowPostFailure(*call);
        facts = {};
    }
    delete call;
    return ApplyReplyFacts(MessageOwner(), facts, nullptr, showMsg);
}

bool SendRequest(const std::string& request, std::string& result, bool showMsg, bool showProgress) {
    if (g_localHook) {
        // The hook works on a copy, so when it declines or throws, the caller's result is
        // unchanged.
        std::string local = result;
        bool success = false;
        bool answered = false;
        try {
            answered = g_localHook(request, local, success);
        } catch (const std::exception&) {
            // A failing local answer is a failed call, never an exception out of the gateway.
            return false;
        }
        if (answered) {
            result = local;
            return success;
        }
    }
    // The probe stays before every post: the status bar grades the connection by each one. It is
    // one small GET on the connection the post then reuses, so it costs a loopback round trip.
    if (!CheckServerConn()) {
        ShowInfoMess(SessionHost().MainWindow(), kOffline);
        return false;
    }
    const std::string reply =
        PostJsonWait(ServiceEndpoint(), BuildRequestEnvelope(request), showProgress);
    return ParseReply(MessageOwner(), reply, result, showMsg);
}

bool CallService(const std::string& op, const std::string& args, std::string& result, bool showMsg,
                 bool showProgress) {
    return SendRequest(wire::BuildServiceRequest(op, args), result, showMsg, showProgress);
}

bool CallServiceData(const std::string& op, const std::string& args, Json& data) {
    std::string result;
    // An empty value counts as failure even when the service reported success. data is assigned
    // only at the very end, so each failure leaves it as it was.
    if (!CallService(op, args, result, true, true) || result.empty())
        return false;
    // The value is itself JSON text: [1,2] is parsed as {"Data":[1,2]}, which gives callers an
    // object whatever the value's own type.
    const wire::ParseResult parsed = wire::ParseLenient("{\"Data\":" + result + "}");
    if (!parsed.ok || !parsed.value.is_object() || !parsed.value.contains("Data"))
        return false;
    data = parsed.value;
    return true;
}

bool CallServiceAsync(const std::string& op, const std::string& args, TSecondEvent onDone,
                      QObject* context) {
    const std::string request = wire::BuildServiceRequest(op, args);
    // Unlike the blocking calls, this one shows no offline message itself.
    if (!CheckServerConn())
        return false;
    PostJsonAsync(ServiceEndpoint(), BuildRequestEnvelope(request), std::move(onDone), context);
    return false;
}

} // namespace core
