#pragma once
// The service gateway: every business operation of the client is one call through here.
#include "UHttpPost.h"
#include "wire/Envelope.h"

#include <QObject>
#include <QWidget>
#include <functional>
#include <istream>
#include <nlohmann/json.hpp>
#include <string>

namespace core {

using Json = nlohmann::ordered_json;

// The local answers (the cache) get every blocking request first. The hook returns true when
// it answered; result and success are then the call's outcome. Until the cache registers one,
// nothing is answered locally.
using LocalAnswerHook =
    std::function<bool(const std::string& requestText, std::string& result, bool& success)>;
// fromCache: the hook is the cache's own (screens may then read the cache directly for the
// operations it answers).
void SetLocalAnswerHook(LocalAnswerHook hook, bool fromCache = false);
bool LocalAnswersFromCache();

// service base + "/index.php/ExeToPhpFunction/executeData"
QString ServiceEndpoint();

// The identity part of a request, from the session at the moment of the call.
std::string BuildUserData();

// Blocking call of op ("model/method") with its argument text. result receives the reply's
// val (left unchanged when the service was unreachable or the reply unreadable). showMsg: show
// the service's message on success too; showProgress: show the spinner while waiting.
bool CallService(const std::string& op, const std::string& args, std::string& result,
                 bool showMsg = true, bool showProgress = true);
// CallService with both flags on; data becomes {"Data": <result as JSON>}.
bool CallServiceData(const std::string& op, const std::string& args, Json& data);
// Asynchronous call: never answered locally. When the probe fails nothing is sent and onDone is
// never called; otherwise onDone(reply text, true) runs later on the main thread (reply "" when
// the post failed). Always returns false. With a context, onDone is dropped once it is gone.
bool CallServiceAsync(const std::string& op, const std::string& args, TSecondEvent onDone,
                      QObject* context = nullptr);

// Checks one reply; shows mess when showMsg or on failure, "网络出错，请稍后重试！" for an
// unreadable reply when showMsg. Writes MESSTip into the session.
bool ParseReply(QWidget* owner, const std::string& reply, std::string& val, bool showMsg);

// A reply too large to hold: a worker reads the body while it arrives and keeps what it needs.
class ReplyStreamReader {
public:
    virtual ~ReplyStreamReader() = default;
    // Runs on a worker thread once; reads the reply from `in` to its end (the stream fails when
    // the transfer broke off) and returns the reply's state, mess and MESSTip (valText unused).
    virtual wire::ReplyFacts Read(std::istream& in, const std::function<bool()>& cutOff) = 0;
};

// A blocking call whose reply is read as a stream by `reader` on a worker thread, while the
// window keeps painting. Probe, offline message, transport messages and the reply check are those
// of CallService. No local answer is asked for: no operation read this way is a client function.
bool CallServiceStream(const std::string& op, const std::string& args, ReplyStreamReader& reader,
                       bool showMsg, bool showProgress);

// The step of CallService that takes a finished request text.
bool SendRequest(const std::string& request, std::string& result, bool showMsg, bool showProgress);

} // namespace core
