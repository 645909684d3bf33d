// quillo-service: the web service the client calls.
#include "DemoShop.h"
#include "Log.h"
#include "ServiceSettings.h"
#include "auth/Passwords.h"
#include "auth/UserCheck.h"
#include "http/HttpService.h"
#include "store/Accounts.h"
#include "store/CacheStore.h"
#include "store/Db.h"
#include "store/Messages.h"
#include "store/Schema.h"
#include "store/ledger/Ledger.h"
#include "store/ledger/StockRowCache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <malloc.h>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: quillo-service [--host ADDR] [--port N] [--data DIR] [--demo]\n"
                 "                      [--set key=value]...\n"
                 "       quillo-service --data DIR --add-account MOBILE COMPANY MAINUSER PASSWORD\n"
                 "       quillo-service --data DIR --add-user MOBILE NAME PASSWORD\n"
                 "       quillo-service --data DIR --answer-message MOBILE TEXT\n"
                 "A PASSWORD of \"-\" is read from the first line of standard input.\n");
}

std::string ReadPassword(const std::string& arg) {
    if (arg != "-")
        return arg;
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

int main(int argc, char** argv) {
    // Large blocks (a password hash's 19 MiB) always come from and go back to the system, and
    // a few heaps serve all workers: the memory of a burst is returned after it.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_ARENA_MAX, 16);
    // Every waiting connection is a descriptor: allow as many as the system lets this user have.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    std::string host = "127.0.0.1";
    int port = 8731;
    std::string dataDir = "./service-data";
    bool demo = false;
    std::vector<std::string> sets;
    std::vector<std::string> admin; // the admin command and its arguments

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto need = [&](int n) {
            if (i + n >= argc) {
                std::fprintf(stderr, "quillo-service: %s needs %d argument(s)\n", a.c_str(), n);
                Usage();
                std::exit(2);
            }
        };
        if (a == "--host") {
            need(1);
            host = argv[++i];
        } else if (a == "--port") {
            need(1);
            try {
                port = std::stoi(argv[++i]);
            } catch (...) {
                port = -1;
            }
            if (port < 0 || port > 65535) {
                std::fprintf(stderr, "quillo-service: bad port\n");
                return 2;
            }
        } else if (a == "--data") {
            need(1);
            dataDir = argv[++i];
        } else if (a == "--demo") {
            demo = true;
        } else if (a == "--set") {
            need(1);
            sets.push_back(argv[++i]);
        } else if (a == "--add-account") {
            need(4);
            admin.assign(argv + i, argv + i + 5);
            i += 4;
        } else if (a == "--add-user") {
            need(3);
            admin.assign(argv + i, argv + i + 4);
            i += 3;
        } else if (a == "--answer-message") {
            need(2);
            admin.assign(argv + i, argv + i + 3);
            i += 2;
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            std::fprintf(stderr, "quillo-service: unknown option %s\n", a.c_str());
            Usage();
            return 2;
        }
    }

    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(dataDir) / "files", ec);
    if (ec) {
        std::fprintf(stderr, "quillo-service: cannot create %s: %s\n", dataDir.c_str(),
                     ec.message().c_str());
        return 1;
    }

    service::ServiceSettings settings;
    std::string err;
    if (!settings.loadFile(dataDir + "/service.conf", &err)) {
        std::fprintf(stderr, "quillo-service: %s\n", err.c_str());
        return 1;
    }
    for (const std::string& s : sets) {
        if (!settings.setFromText(s)) {
            std::fprintf(stderr, "quillo-service: --set expects key=value\n");
            return 2;
        }
    }
    // Operations that read files of the data folder (the published client build) find it here.
    if (settings.text("data_dir").empty())
        settings.set("data_dir", dataDir);
    if (!auth::InitCrypto()) {
        std::fprintf(stderr, "quillo-service: libsodium did not start\n");
        return 1;
    }
    auth::ConfigureVerifiedParts(settings);
    // Every worker has its own store connection; each cache is bounded and emptied after each
    // request, and the connections are as many as the workers and the idle ones kept. No limit
    // on SQLite's memory as a whole by default: keeping its count takes one lock on every
    // allocation of every thread, which under load cost more time than anything the service does.
    store::ConfigureMemory(
        settings.number("db_cache_kb", 256), settings.number("db_heap_limit_bytes", 0),
        settings.number("db_writer_cache_kb", 8192), settings.number("db_statements_kb", 256));
    store::SetStoreWriteWait(
        std::chrono::milliseconds(settings.number("store_write_wait_ms", 10000)));
    store::SetGroupCommit(settings.number("store_group_commit", 1) != 0);
    store::SetGroupCommitBounds(static_cast<int>(settings.number("store_batch_writes", 64)),
                                std::chrono::milliseconds(settings.number("store_batch_ms", 20)));
    // Each save walks up to this many recent movements to see whether they are due to settle.
    store::ledger::SetRecentMoveBound(
        std::clamp<std::int64_t>(settings.number("ledger_recent_moves", 1000), 1, 100000));
    store::SetTurnStats(settings.number("store_turn_stats", 0) != 0);
    // Stock list rows shared between lists, bounded so the service's memory stays flat.
    store::ledger::SetStockRowCacheBytes(static_cast<std::size_t>(
        std::clamp<std::int64_t>(settings.number("stock_list_cache_kb", 65536), 0, 16 << 20)
        << 10));

    const std::string dbPath = dataDir + "/quillo.db";
    try {
        store::Db db(dbPath);
        store::ApplyMigrations(db);
        store::ledger::FillListColumns(db);
        store::ledger::FillRunningBalances(db);
        if (!admin.empty()) {
            if (admin[0] == "--add-account") {
                const std::string hash = auth::HashWithSettings(ReadPassword(admin[4]), settings);
                if (hash.empty())
                    throw store::StoreError("password hashing failed");
                const auto id = store::CreateAccount(db, admin[1], admin[2], admin[3], hash);
                const auto main = store::FindMainUser(db, id);
                std::printf("account %lld user %lld\n", static_cast<long long>(id),
                            static_cast<long long>(main ? main->id : 0));
            } else if (admin[0] == "--answer-message") {
                // An engineer's answer in the account's support thread, for its main user.
                const auto acc = store::FindAccountByMobile(db, admin[1]);
                if (!acc)
                    throw store::StoreError("no account " + admin[1]);
                const auto main = store::FindMainUser(db, acc->id);
                if (!main)
                    throw store::StoreError("account " + admin[1] + " has no main user");
                if (admin[2].empty())
                    throw store::StoreError("empty answer");
                const auto id = store::AddSupportAnswer(db, acc->id, main->id, admin[2]);
                std::printf("account %lld message %lld\n", static_cast<long long>(acc->id),
                            static_cast<long long>(id));
            } else {
                const auto acc = store::FindAccountByMobile(db, admin[1]);
                if (!acc)
                    throw store::StoreError("no account " + admin[1]);
                const std::string hash = auth::HashWithSettings(ReadPassword(admin[3]), settings);
                if (hash.empty())
                    throw store::StoreError("password hashing failed");
                const auto id = store::AddUser(db, acc->id, admin[2], hash);
                if (const auto user = store::FindUserById(db, acc->id, id))
                    store::PublishUserRow(db, *user);
                std::printf("account %lld user %lld\n", static_cast<long long>(acc->id),
                            static_cast<long long>(id));
            }
            std::fflush(stdout);
            return 0;
        }
        if (demo && service::SeedDemoShopIfEmpty(db, settings))
            service::LogLine("demo shop written");
        // The clients' local database file, made from the same table definitions as the store.
        std::string fileError;
        const std::string localDb = dataDir + "/files/QOSysyem.dll";
        if (store::LocalDatabaseFileNeedsWrite(localDb) &&
            !store::WriteLocalDatabaseFile(localDb, &fileError))
            throw store::StoreError("local database file: " + fileError);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillo-service: %s\n", e.what());
        return 1;
    }

    // Block the stop signals in every thread; the main thread waits for them below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    service::ServiceConfig config;
    config.dataDir = dataDir;
    config.templatesDir = QUILLO_SERVICE_DATA_SRC;
    // Before the workers open their connections, which then leave checkpoints to it.
    store::WalCheckpointer checkpointer(
        dbPath, std::chrono::milliseconds(settings.number("wal_checkpoint_ms", 200)),
        settings.number("wal_restart_pages", 2048));
    service::HttpService http(settings, config);
    const int bound = http.bind(host, port);
    if (bound < 0) {
        std::fprintf(stderr,
                     "quillo-service: cannot listen on %s:%d (the port is taken by another "
                     "program, or the address is not this machine's)\n",
                     host.c_str(), port);
        return 1;
    }
    std::printf("quillo-service listening on http://%s:%d\n", host.c_str(), bound);
    std::fflush(stdout);

    // Each worker's heap keeps what its requests freed; hand free pages back to the system
    // now and then, so the resident size follows the load instead of its peak.
    std::atomic<bool> trimming{true};
    std::thread trimmer([&] {
        while (trimming) {
            for (int i = 0; i < 10 && trimming; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            malloc_trim(0);
        }
    });

    const pthread_t mainThread = pthread_self();
    bool serverFailed = false;
    std::atomic<bool> served{false};
    std::thread server([&] {
        serverFailed = !http.run();
        served = true;
        pthread_kill(mainThread, SIGTERM); // wake the main thread when serving ends by itself
    });
    int sig = 0;
    sigwait(&stopSignals, &sig);
    // A stop before the server thread listens would be missed: repeat it until serving ended.
    while (!served) {
        http.stop();
        for (int i = 0; i < 20 && !served; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server.join();
    trimming = false;
    trimmer.join();
    service::LogLine("stopped");
    return serverFailed ? 1 : 0;
}
