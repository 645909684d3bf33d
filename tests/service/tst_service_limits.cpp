// What bounds the service against hostile or broken clients: body caps and incomplete bodies,
// slow connections, an exclusive port, password and verification-code guessing limits, and the
// remembered verified user parts.
#include "common/ServiceProcess.h"
#include "store/Accounts.h"
#include "store/CacheStore.h"
#include "store/Db.h"
#include "wire/Envelope.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtTest>

#include <sys/socket.h>

using wire::Json;

namespace {

// The manager's login on the shared service. Slots that change a password for good start a service
// of their own, so this one stays valid throughout.
const char* kMobile = "13800138000";
const char* kPass = "old-pass";

std::string LoginArgs(const std::string& mobile, const std::string& user, const std::string& pass) {
    return wire::DumpCompact(Json{{"CnttPh", mobile}, {"UserPh", user}, {"PassTx", pass}});
}

// Expects the body alone; replies from Raw() need their HTTP headers cut off first.
wire::ReplyFacts Facts(const QByteArray& reply) {
    return wire::ReadReply(reply.toStdString());
}

// Sends raw bytes, optionally half-closes, and reads until the service closes or time runs out.
// Returns the HTTP status of the reply (0 when none came) and the whole reply in *out.
int Raw(int port, const QByteArray& bytes, bool halfClose, QByteArray* out = nullptr,
        int waitMs = 5000) {
    QTcpSocket s;
    s.connectToHost("127.0.0.1", static_cast<quint16>(port));
    // A failed connection gives -1, which no caller expects, so it cannot pass for "no answer"
    // (0).
    if (!s.waitForConnected(3000))
        return -1;
    s.write(bytes);
    s.waitForBytesWritten(3000);
    // QTcpSocket offers no half-close, so the descriptor is shut directly. The service then sees
    // the end of the input while the reply can still be read. It must follow the write, as nothing
    // can be sent afterwards.
    if (halfClose)
        ::shutdown(static_cast<int>(s.socketDescriptor()), SHUT_WR);
    QByteArray reply;
    QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired() && s.state() == QAbstractSocket::ConnectedState) {
        if (s.waitForReadyRead(100))
            reply += s.readAll();
    }
    // Bytes that arrived together with the close are still buffered when the loop ends.
    reply += s.readAll();
    if (out)
        *out = reply;
    if (!reply.startsWith("HTTP/1."))
        return 0;
    // "HTTP/1.1 " is nine characters, so the three digits of the status start at index 9.
    return reply.mid(9, 3).toInt();
}

// A negative length leaves Content-Length out, as chunked requests need. Each line in extra must
// bring its own line end; the last "\r\n" is the blank line that ends the headers. "Connection:
// close" lets Raw() stop when the service hangs up instead of waiting out its deadline.
QByteArray Head(const QByteArray& extra, qint64 length = -1) {
    QByteArray h = "POST /index.php/ExeToPhpFunction/executeData HTTP/1.1\r\n"
                   "Host: 127.0.0.1\r\nConnection: close\r\n"
                   "Content-Type: application/x-www-form-urlencoded\r\n";
    if (length >= 0)
        h += "Content-Length: " + QByteArray::number(length) + "\r\n";
    return h + extra + "\r\n";
}

// Splits the body into chunks of at most 4096 bytes, each preceded by its size in hexadecimal:
// 5000 bytes become chunks "1000" and "388". Without finish the closing zero-size chunk is left
// out, so the body never counts as complete.
QByteArray Chunked(const QByteArray& body, bool finish) {
    QByteArray out;
    for (qsizetype i = 0; i < body.size(); i += 4096) {
        const QByteArray part = body.mid(i, 4096);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    if (finish)
        out += "0\r\n\r\n";
    return out;
}

} // namespace

// Slots run in declared order on the shared svc. loginRaisesAnOldHashCost() has to come before any
// other slot that logs the manager in, because it expects to find the old hash still stored. Slots
// that need other settings start their own service.
class TestServiceLimits : public QObject {
    Q_OBJECT

    // A small body cap, so the over-cap cases stay small.
    ServiceProcess svc{{"--set", "payload_max_bytes=65536"}};
    // The account's id as the admin command printed it; the logged-in parts and the database
    // lookups need it.
    qint64 account = 0;

    bool loginWorks(const std::string& pass) {
        const auto f =
            Facts(svc.call("userperm_model/logintosys", LoginArgs(kMobile, "管理员", pass)));
        return f.state == 1;
    }

private slots:
    void initTestCase() {
        // The first user is made with the lower cost of older versions.
        QString out;
        // The cost is given in bytes: 8388608 is 8192 KiB, the "m=8192" that
        // loginRaisesAnOldHashCost() looks for in the stored hash.
        QCOMPARE(svc.runAdmin({"--add-account", kMobile, "测试商行", "管理员", kPass, "--set",
                               "pwhash_memlimit=8388608"},
                              &out),
                 0);
        // The id is the second word of the output. If there is none, the conversion gives 0 and
        // the next check fails.
        account = out.split(' ').value(1).toLongLong();
        QVERIFY(account > 0);
        QVERIFY(svc.addUser(kMobile, "张三", "zs-pass") > 0);
        QVERIFY2(svc.start(), qPrintable(svc.error()));
    }

    void adminUsersReachSynchronisation() {
        store::Db db(svc.dataDir().toStdString() + "/quillo.db");
        const Json rows = store::CacheRowsSince(db.handle(), account, 1041, "");
        QVERIFY(rows.is_array());
        QStringList names;
        for (const Json& r : rows)
            names << QString::fromStdString(wire::ValueText(r["US_Name"]));
        // Sorted so that the comparison does not depend on the order of the rows; 张 sorts before 管
        // by code point.
        names.sort();
        QCOMPARE(names, QStringList({"张三", "管理员"}));
    }

    void loginRaisesAnOldHashCost() {
        // Opens the database anew on each call to see what the service has stored by then. An
        // unknown user gives an empty string, which fails the checks below.
        auto storedHash = [&] {
            store::Db db(svc.dataDir().toStdString() + "/quillo.db");
            const auto u = store::FindUser(db, account, "管理员");
            return u ? QString::fromStdString(u->passHash) : QString();
        };
        QVERIFY(storedHash().contains("m=8192,"));
        QVERIFY(loginWorks(kPass));
        QVERIFY2(storedHash().contains("m=19456,t=2,"), qPrintable(storedHash()));
        // The replaced hash must still accept the same password.
        QVERIFY(loginWorks(kPass));
    }

    // Each row would change the password if it ran; none may.
    void badBodiesRunNothing_data() {
        QTest::addColumn<QByteArray>("request");
        // Set for bodies that stop too early: closing the sending side tells the service that no
        // more will come.
        QTest::addColumn<bool>("halfClose");
        QTest::addColumn<int>("status"); // 0: a refusal or no answer at all

        // A valid password change with the right old password. Had the service run it, "stolen"
        // would log in afterwards.
        const QByteArray body = ServiceProcess::formBody(
            "user_mode/UpdatePass",
            wire::DumpCompact(Json{{"OldPass", kPass}, {"NewPass", "stolen"}}),
            ServiceProcess::loggedInPart("管理员", kPass, account));
        // The padding comes last, so the first 65536 bytes already hold the full change. A service
        // that merely cut the body at the cap would run it.
        const QByteArray big = body + "&pad=" + QByteArray(100000, 'x');
        QTest::newRow("gzip body")
            << Head("Content-Encoding: gzip\r\n", body.size()) + body << false << 415;
        QTest::newRow("deflate body")
            << Head("Content-Encoding: deflate\r\n", body.size()) + body << false << 415;
        QTest::newRow("length over the cap") << Head({}, big.size()) + big << false << 413;
        // Announces 1 GiB and sends none of it, so the 413 has to come from the header alone.
        QTest::newRow("length over the cap, nothing sent") << Head({}, 1 << 30) << false << 413;
        QTest::newRow("chunked over the cap")
            << Head("Transfer-Encoding: chunked\r\n") + Chunked(big, true) << false << 413;
        // All the form fields arrive, but 1000 announced bytes do not. The request looks usable
        // and must still not run.
        QTest::newRow("cut off mid-way") << Head({}, body.size() + 1000) + body << true << 0;
        QTest::newRow("chunked, no last chunk")
            << Head("Transfer-Encoding: chunked\r\n") + Chunked(body + "&pad=x", false) << true
            << 0;
    }

    void badBodiesRunNothing() {
        QFETCH(QByteArray, request);
        QFETCH(bool, halfClose);
        QFETCH(int, status);
        QByteArray reply;
        const int got = Raw(svc.port(), request, halfClose, &reply);
        // For an unfinished body either a 400 or a close without a reply will do.
        if (status)
            QCOMPARE(got, status);
        else
            QVERIFY2(got == 0 || got == 400, reply.constData());
        // The status alone does not prove that nothing ran, so the passwords are tried: the new
        // one must fail and the old one work.
        QVERIFY(!loginWorks("stolen"));
        QVERIFY(loginWorks(kPass));
    }

    // The counterpart of badBodiesRunNothing(): the same ways of sending, with complete bodies,
    // must be answered. Otherwise a service refusing everything would pass there.
    void completeBodyStillRuns() {
        const QByteArray body =
            ServiceProcess::formBody("Public_model/getUserConfigAll_Tbl", "",
                                     ServiceProcess::loggedInPart("张三", "zs-pass", account));
        QByteArray reply;
        QCOMPARE(Raw(svc.port(), Head({}, body.size()) + body, false, &reply), 200);
        // The reply body starts after the blank line, four characters past where it is found.
        QCOMPARE(Facts(reply.mid(reply.indexOf("\r\n\r\n") + 4)).state, 1);
        QCOMPARE(Raw(svc.port(), Head("Transfer-Encoding: chunked\r\n") + Chunked(body, true),
                     false, &reply),
                 200);
        // A client may close its sending side once the body is complete and still gets its reply.
        QCOMPARE(Raw(svc.port(), Head({}, body.size()) + body, true, &reply), 200);
    }

    // Bodies being read at once share one budget: a second body that would exceed it is refused
    // while the first still holds its share.
    void parallelBodiesShareABudget() {
        // The budget equals the cap for one body, so each body fits alone but not both together.
        ServiceProcess own(
            {"--set", "payload_max_bytes=65536", "--set", "body_budget_bytes=65536"});
        QVERIFY(own.start());
        QTcpSocket first;
        first.connectToHost("127.0.0.1", static_cast<quint16>(own.port()));
        QVERIFY(first.waitForConnected(3000));
        // Announces 60000 bytes and sends 40009, so the body stays unfinished and keeps its share.
        // With the second body of 40009 the sum exceeds 65536 whether announced (100009) or
        // received bytes (80018) are counted.
        first.write(Head({}, 60000) + "userdata=" + QByteArray(40000, 'a'));
        QVERIFY(first.waitForBytesWritten(3000));
        QTest::qWait(300); // the first body is being read
        const QByteArray body = "userdata=" + QByteArray(40000, 'b');
        QCOMPARE(Raw(own.port(), Head({}, body.size()) + body, false), 503);
        first.abort();
        // Gives the service time to notice the broken connection and free its share.
        QTest::qWait(300);
        // The very same request now passes, so the 503 came from the shared budget and not from
        // its size.
        QCOMPARE(Raw(own.port(), Head({}, body.size()) + body, false), 200);
    }

    void secondServiceOnATakenPortFails() {
        ServiceProcess second({"--port", QString::number(svc.port())});
        QVERIFY(!second.start(10000));
        // start() could fail for other reasons; the log shows that the taken port was the cause.
        QVERIFY2(second.log().contains("cannot listen on 127.0.0.1:" + QString::number(svc.port())),
                 qPrintable(second.log()));
        // The first one still answers.
        QVERIFY(loginWorks(kPass));
    }

    // A remembered verified part must not outlive a password change.
    void changedPasswordRefusesTheOldPart() {
        ServiceProcess own;
        const qint64 acc = own.addAccount("13700137000", "别家", "王五", "p-1");
        QVERIFY(acc > 0);
        QVERIFY(own.start());
        const std::string oldPart = ServiceProcess::loggedInPart("王五", "p-1", acc);
        // This success gives the service the chance to remember the part. Without it, the refusal
        // after the change would say nothing about remembered parts.
        QCOMPARE(Facts(own.call("Public_model/getUserConfigAll_Tbl", "", oldPart)).state, 1);
        QCOMPARE(Facts(own.call("user_mode/UpdatePass",
                                wire::DumpCompact(Json{{"OldPass", "p-1"}, {"NewPass", "p-2"}}),
                                oldPart))
                     .state,
                 1);
        QCOMPARE(Facts(own.call("Public_model/getUserConfigAll_Tbl", "", oldPart)).state, 0);
        // The new password works at once, so the old part was refused for its password and not
        // because the account is blocked.
        QCOMPARE(Facts(own.call("Public_model/getUserConfigAll_Tbl", "",
                                ServiceProcess::loggedInPart("王五", "p-2", acc)))
                     .state,
                 1);
    }

    // Few workers, a short header deadline: connections that trickle their headers are cut,
    // and a normal request is answered meanwhile.
    void slowHeadersDoNotStopOthers() {
        // Four slow connections against two workers: if each one held a worker, none would be left
        // for the normal request.
        ServiceProcess slow({"--set", "workers=2", "--set", "header_deadline_ms=600"});
        QVERIFY(slow.start());
        // Sockets can be neither copied nor moved, so the vector holds pointers; it also keeps the
        // connections open until the end.
        std::vector<std::unique_ptr<QTcpSocket>> loris;
        for (int i = 0; i < 4; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            s->connectToHost("127.0.0.1", static_cast<quint16>(slow.port()));
            QVERIFY(s->waitForConnected(3000));
            // Only the request line is sent. The blank line never follows, so the headers never
            // end.
            s->write("POST /index.php/ExeToPhpFunction/executeData HTTP/1.1\r\n");
            s->flush();
            loris.push_back(std::move(s));
        }
        QTcpSocket normal;
        normal.connectToHost("127.0.0.1", static_cast<quint16>(slow.port()));
        QVERIFY(normal.waitForConnected(3000));
        normal.write("GET /index.php/ExeToPhpFunction/testconn/ HTTP/1.1\r\nHost: x\r\n"
                     "Connection: close\r\n\r\n");
        normal.flush();
        QByteArray reply;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 && normal.state() == QAbstractSocket::ConnectedState) {
            // Each pass sends one more byte on every slow connection and then waits at most 150
            // ms. They are never silent for long, so a limit on idle time alone would not cut
            // them; the deadline for the whole headers must.
            for (auto& s : loris)
                if (s->state() == QAbstractSocket::ConnectedState) {
                    s->write("X");
                    s->flush();
                }
            if (normal.waitForReadyRead(150))
                reply += normal.readAll();
        }
        reply += normal.readAll();
        QVERIFY2(reply.startsWith("HTTP/1.1 200"), reply.constData());
        // Below the loop's own limit of 5000 ms, so a loop that merely ran out of time fails here.
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
        for (auto& s : loris) {
            // The result is not checked, because this returns false for a socket that is already
            // disconnected. The state on the next line decides.
            s->waitForDisconnected(2000);
            QCOMPARE(s->state(), QAbstractSocket::UnconnectedState);
        }
    }

    // Wrong passwords in user parts count with the login's, per number and user.
    void userPartGuessesSlowTheLogin() {
        // Two failures are free, then a wait of 600 s starts, far longer than the test runs, so it
        // cannot expire in between.
        ServiceProcess own({"--set", "login_fail_free=2", "--set", "login_fail_delay=600"});
        const qint64 acc = own.addAccount("13600136000", "第三家", "赵六", "right");
        QVERIFY(acc > 0);
        QVERIFY(own.addUser("13600136000", "孙七", "other") > 0);
        QVERIFY(own.start());
        // These two guesses use up the free failures; from then on even the right password is held
        // back.
        for (const char* guess : {"guess-1", "guess-2"})
            QCOMPARE(Facts(own.call("Public_model/getUserConfigAll_Tbl", "",
                                    ServiceProcess::loggedInPart("赵六", guess, acc)))
                         .state,
                     0);
        // Even the right password waits now, in a part and at the login.
        QCOMPARE(Facts(own.call("Public_model/getUserConfigAll_Tbl", "",
                                ServiceProcess::loggedInPart("赵六", "right", acc)))
                     .state,
                 0);
        const auto login =
            Facts(own.call("userperm_model/logintosys", LoginArgs("13600136000", "赵六", "right")));
        QCOMPARE(login.state, 0);
        // The message tells the wait apart from an ordinary wrong password, which would also give
        // state 0.
        QCOMPARE(QString::fromStdString(login.mess), QString("登录失败次数过多，请稍后再试！"));
        // Another user of the number is not held up.
        QCOMPARE(
            Facts(own.call("userperm_model/logintosys", LoginArgs("13600136000", "孙七", "other")))
                .state,
            1);
    }

    // Wrong codes count across fresh codes; codes per window are limited.
    void verificationCodeGuessingStops() {
        // No pause between codes, so they can be requested back to back. Two wrong codes are free,
        // then a long wait begins, and the fourth code within a window is refused.
        ServiceProcess own({"--set", "vcode_resend_seconds=0", "--set", "vcode_fail_free=2",
                            "--set", "vcode_fail_delay=600", "--set", "vcode_per_window=3"});
        const QString mobile = "13500135000";
        QVERIFY(own.addAccount(mobile, "第四家", "管理员", "first") > 0);
        QVERIFY(own.start());
        auto getCode = [&] {
            const auto f = Facts(
                own.call("userperm_model/getVCode",
                         wire::DumpCompact(Json{{"A", "zhmm"}, {"PhCode", mobile.toStdString()}})));
            return f;
        };
        // Returns just the message. A reset that went through would set the password to "taken",
        // which the login at the end of the slot would reveal.
        auto reset = [&](const QString& code) {
            return QString::fromStdString(
                Facts(own.call("userperm_model/UpdateUserPass",
                               wire::DumpCompact(Json{{"CnttPh", mobile.toStdString()},
                                                      {"NewPass", "taken"},
                                                      {"VCode", code.toStdString()}})))
                    .mess);
        };
        QCOMPARE(getCode().state, 1);
        const QString code1 = own.lastVerifyCode(mobile, "zhmm");
        QVERIFY(!code1.isEmpty());
        QVERIFY(!own.log().contains(code1)); // the log holds no secret
        // Makes sure the guess is wrong: if the real code happens to be 000000, 111111 is used.
        const QString wrong = code1 == "000000" ? "111111" : "000000";
        QCOMPARE(reset(wrong), QString("验证码错误，请重新填写验证码！"));
        QCOMPARE(reset(wrong), QString("验证码错误，请重新填写验证码！"));
        // The right code comes third, after both free failures, and must meet the wait rather than
        // reset the password.
        QCOMPARE(reset(code1), QString("验证码错误次数过多，请稍后再试！"));
        // A fresh code does not restart the guessing.
        QCOMPARE(getCode().state, 1);
        const QString code2 = own.lastVerifyCode(mobile, "zhmm");
        QCOMPARE(reset(code2), QString("验证码错误次数过多，请稍后再试！"));
        // The third code of the window is still granted, although the guessing wait is running;
        // the next request goes over the limit.
        QCOMPARE(getCode().state, 1);
        const auto fourth = getCode();
        QCOMPARE(fourth.state, 0);
        QCOMPARE(QString::fromStdString(fourth.mess), QString("获取验证码过于频繁，请稍后再试！"));
        // The first password still works: no reset went through, and wrong codes do not hold up
        // the login.
        QCOMPARE(Facts(own.call("userperm_model/logintosys",
                                LoginArgs(mobile.toStdString(), "管理员", "first")))
                     .state,
                 1);
    }
};

QTEST_GUILESS_MAIN(TestServiceLimits)
#include "tst_service_limits.moc"
