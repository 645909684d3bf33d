#include "UDataServer.h"

#include "ClientSettings.h"
#include "HostInfo.h"
#include "UPingServerConn.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"

#include "wire/Envelope.h"
#include "wire/Json.h"
#include "wire/Scrambler.h"

#include <exception>

namespace core {

namespace {

LocalAnswerHook g_localHook;

const QString kOffline = QStringLiteral("网络断开，请检查网络是否通畅！部分功能受限");
const QString kNetError = QStringLiteral("网络出错，请稍后重试！");

std::string BuildRequestEnvelope(const std::string& request) {
    const std::string key = RequestKey().toStdString();
    return wire::BuildEnvelope(wire::XorHexCodeUtf8(BuildUserData(), key, true),
                               wire::XorHexCodeUtf8(request, key, true));
}

} // namespace

void SetLocalAnswerHook(LocalAnswerHook hook) {
    g_localHook = std::move(hook);
}

QString ServiceEndpoint() {
    return ServiceBase() + QStringLiteral("/index.php/ExeToPhpFunction/executeData");
}

std::string BuildUserData() {
    const Json& session = SessionHost().UserData();
    if (session.is_object() && session.contains("S") && session["S"].is_object()) {
        const Json& s = session["S"];
        auto pick = [](const Json& section, const char* key) -> Json {
            return section.is_object() && section.contains(key) ? section[key] : Json("");
        };
        Json user = Json::object();
        user["S"] = Json::object();
        user["S"]["US_Name"] = pick(s, "US_Name");
        user["S"]["US_PASS"] = pick(s, "US_PASS");
        user["S"]["LocalIp"] = HostLocalIp();
        user["S"]["LocalName"] = HostComputerName();
        user["M"] = Json::object();
        user["M"]["US_ID"] = session.contains("M") ? pick(session["M"], "US_ID") : Json("");
        return wire::DumpCompact(user);
    }
    return wire::DumpCompact(session);
}

bool ParseReply(QWidget* owner, const std::string& reply, std::string& val, bool showMsg) {
    const wire::ReplyFacts facts = wire::ReadReply(reply);
    if (!facts.parsed) {
        if (showMsg)
            ShowInfoMess(owner, kNetError);
        return false;
    }
    val = facts.valText;
    if (facts.hasMessTip)
        SessionHost().SetUserDataStr("S", "MESSTip", facts.messTipText);
    const bool success = facts.state > 0;
    if (!facts.mess.empty() && (showMsg || !success))
        ShowInfoMess(owner, QString::fromStdString(facts.mess).toHtmlEscaped()); // text, not markup
    return success;
}

bool SendRequest(const std::string& request, std::string& result, bool showMsg, bool showProgress) {
    if (g_localHook) {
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
    if (!CallService(op, args, result, true, true) || result.empty())
        return false;
    const wire::ParseResult parsed = wire::ParseLenient("{\"Data\":" + result + "}");
    if (!parsed.ok || !parsed.value.is_object() || !parsed.value.contains("Data"))
        return false;
    data = parsed.value;
    return true;
}

bool CallServiceAsync(const std::string& op, const std::string& args, TSecondEvent onDone,
                      QObject* context) {
    const std::string request = wire::BuildServiceRequest(op, args);
    if (!CheckServerConn())
        return false;
    PostJsonAsync(ServiceEndpoint(), BuildRequestEnvelope(request), std::move(onDone), context);
    return false;
}

} // namespace core
