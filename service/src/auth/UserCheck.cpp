#include "UserCheck.h"

#include "Passwords.h"
#include "store/Accounts.h"
#include "wire/Scrambler.h"

#include <cerrno>
#include <cstdlib>

namespace auth {

namespace {

// M.US_ID as a number or a text holding one; 0 when it is neither.
std::int64_t AccountIdOf(const wire::Json& v) {
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (!v.is_string())
        return 0;
    const std::string& s = v.get_ref<const std::string&>();
    if (s.empty())
        return 0;
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(s.c_str(), &end, 10);
    return (errno == 0 && *end == '\0' && n > 0) ? n : 0;
}

} // namespace

CheckedUser CheckUserPart(store::Db& db, const wire::Json& userPart,
                          const service::ServiceSettings& settings) {
    CheckedUser r;
    if (!userPart.is_object() || !userPart.contains("S"))
        return r;
    r.outcome = CheckedUser::Outcome::Refused;
    const wire::Json& s = userPart["S"];
    const wire::Json* m = userPart.contains("M") ? &userPart["M"] : nullptr;
    if (!s.is_object() || !m || !m->is_object())
        return r;
    const auto name = s.find("US_Name");
    const auto pass = s.find("US_PASS");
    const auto account = m->find("US_ID");
    if (name == s.end() || !name->is_string() || pass == s.end() || !pass->is_string() ||
        account == m->end())
        return r;
    const std::int64_t accountId = AccountIdOf(*account);
    if (accountId <= 0)
        return r;
    bool ok = true;
    const std::string plain =
        wire::XorHexCodeUtf8(pass->get<std::string>(), settings.cachedAnswerKey(), false, &ok);
    if (!ok)
        return r;
    const auto acc = store::FindAccount(db, accountId);
    if (!acc || acc->state != 1)
        return r;
    const auto user = store::FindUser(db, accountId, name->get<std::string>());
    if (!user || user->state != 1 || !VerifyPassword(user->passHash, plain))
        return r;
    r.outcome = CheckedUser::Outcome::LoggedIn;
    r.accountId = accountId;
    r.userId = user->id;
    r.isMain = user->isMain;
    r.userName = user->name;
    return r;
}

std::string ScrambleSessionPassword(const std::string& password,
                                    const service::ServiceSettings& settings) {
    return wire::XorHexCodeUtf8(password, settings.cachedAnswerKey(), true);
}

std::string HashWithSettings(const std::string& password,
                             const service::ServiceSettings& settings) {
    return HashPassword(password, static_cast<std::uint64_t>(settings.number("pwhash_opslimit", 2)),
                        static_cast<std::size_t>(settings.number("pwhash_memlimit", 8388608)));
}

} // namespace auth
