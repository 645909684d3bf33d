#pragma once
// A temporary store that the service's dispatcher runs against in-process, with cheap password
// hashing, and the request fields a client sends.
#include "auth/Passwords.h"
#include "http/ExecuteData.h"
#include "store/Db.h"
#include "store/Schema.h"
#include "wire/Envelope.h"
#include "wire/Json.h"
#include "wire/Scrambler.h"

#include <QTemporaryDir>

#include <map>
#include <string>

struct ServiceStoreFixture {
    QTemporaryDir dir;
    std::string dbPath;
    service::ServiceSettings settings;

    // Starts the password hashing and lays out an empty, migrated store; false when the
    // hashing cannot start.
    bool OpenStore() {
        if (!auth::InitCrypto())
            return false;
        settings.set("pwhash_memlimit", "65536");
        settings.set("pwhash_opslimit", "1");
        dbPath = dir.filePath("quillo.db").toStdString();
        store::Db db(dbPath);
        store::ApplyMigrations(db);
        return true;
    }
};

// The scrambled user part of a request; `withHost` adds the empty local address and name.
inline std::string RequestUserPart(const std::string& name, const std::string& pass,
                                   const wire::Json& accountId, bool withHost = true) {
    wire::Json p = wire::Json::object();
    p["S"] = {{"US_Name", name}, {"US_PASS", wire::XorHexCodeUtf8(pass, "qsky", true)}};
    if (withHost) {
        p["S"]["LocalIp"] = "";
        p["S"]["LocalName"] = "";
    }
    p["M"] = {{"US_ID", accountId}};
    return wire::DumpCompact(p);
}

inline std::map<std::string, std::string>
RequestFields(const std::string& userPart, const std::string& op, const std::string& args = "") {
    return {{"userdata", wire::XorHexCodeUtf8(userPart, "731", true)},
            {"data", wire::XorHexCodeUtf8(wire::BuildServiceRequest(op, args), "731", true)}};
}
