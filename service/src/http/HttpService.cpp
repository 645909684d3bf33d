#include "HttpService.h"

#include "DataFiles.h"
#include "ExecuteData.h"
#include "Log.h"
#include "wire/Envelope.h"

#include <cstdio>
#include <httplib.h>
#include <memory>
#include <sys/stat.h>

namespace service {

namespace {

// What the request handler tells the logger, which runs on the same thread right after it.
thread_local std::string tlsOp;
thread_local int tlsState = -1;
thread_local std::string tlsError;

void ClearLogNote() {
    tlsOp.clear();
    tlsState = -1;
    tlsError.clear();
}

// Only printable ASCII reaches the log, so a crafted path cannot forge log lines.
std::string Printable(const std::string& s, size_t max = 200) {
    std::string out;
    for (unsigned char c : s) {
        if (out.size() >= max) {
            out += "...";
            break;
        }
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return out;
}

struct FileInfo {
    unsigned long long size = 0;
    long long mtime = 0;
};

bool StatFile(const std::string& path, FileInfo& info) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    info.size = static_cast<unsigned long long>(st.st_size);
    info.mtime = static_cast<long long>(st.st_mtime);
    return true;
}

void ServeDataFile(const httplib::Request& req, httplib::Response& res,
                   const ServiceConfig& config) {
    const std::string name = req.matches.size() > 1 ? std::string(req.matches[1]) : "";
    // httplib slices ranged bodies itself, but does not clamp an end beyond the file;
    // the ranges are answered here instead. The request object is not const underneath.
    const_cast<httplib::Request&>(req).ranges.clear();
    if (!IsSafeFileName(name)) {
        res.status = 403;
        res.set_content("forbidden", "text/plain");
        return;
    }
    const auto path = FindDataFile(config.dataDir, config.templatesDir, name);
    FileInfo info;
    if (!path || !StatFile(*path, info)) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    res.set_header("Accept-Ranges", "bytes");
    res.set_header("Last-Modified", HttpDate(info.mtime));
    unsigned long long first = 0, length = info.size;
    res.status = 200;
    if (req.has_header("Range")) {
        const ByteRange r = ParseByteRange(req.get_header_value("Range"), info.size);
        if (r.valid && !r.satisfiable) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(info.size));
            return;
        }
        if (r.valid) {
            first = r.first;
            length = r.last - r.first + 1;
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(r.first) + "-" +
                                                std::to_string(r.last) + "/" +
                                                std::to_string(info.size));
        }
    }
    if (length == 0) {
        res.set_content("", "application/octet-stream");
        return;
    }
    const std::string filePath = *path;
    res.set_content_provider(
        static_cast<size_t>(length), "application/octet-stream",
        [filePath, first](size_t offset, size_t len, httplib::DataSink& sink) {
            std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(filePath.c_str(), "rb"), &fclose);
            if (!f)
                return false;
            if (fseeko(f.get(), static_cast<off_t>(first + offset), SEEK_SET) != 0)
                return false;
            char buf[65536];
            while (len > 0) {
                const size_t want = len < sizeof buf ? len : sizeof buf;
                const size_t got = std::fread(buf, 1, want, f.get());
                if (got == 0)
                    return false; // the file shrank underneath
                if (!sink.write(buf, got))
                    return false;
                len -= got;
            }
            return true;
        });
}

} // namespace

HttpService::HttpService(ServiceSettings settings, ServiceConfig config)
    : settings_(std::move(settings)), config_(std::move(config)),
      server_(std::make_unique<httplib::Server>()) {
    server_->set_tcp_nodelay(true);
    server_->set_keep_alive_max_count(
        static_cast<size_t>(settings_.number("keep_alive_max_count", 100)));
    server_->set_keep_alive_timeout(static_cast<time_t>(settings_.number("keep_alive_timeout", 5)));
    server_->set_payload_max_length(
        static_cast<size_t>(settings_.number("payload_max_bytes", 64 << 20)));
    routes();
}

HttpService::~HttpService() = default;

std::string HttpService::dbPath() const {
    return config_.dataDir + "/quillo.db";
}

void HttpService::routes() {
    httplib::Server& s = *server_;
    s.Get("/index.php/ExeToPhpFunction/testconn/",
          [](const httplib::Request&, httplib::Response& res) {
              ClearLogNote();
              res.set_content("ok", "text/html");
          });

    // Read through a content reader: the form is parsed here whatever the Content-Type says,
    // and large url-encoded bodies are not cut off by the library's own form limit.
    s.Post("/index.php/ExeToPhpFunction/executeData",
           [this](const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader& reader) {
               ClearLogNote();
               std::optional<std::map<std::string, std::string>> fields;
               if (req.is_multipart_form_data()) {
                   std::map<std::string, std::string> parts;
                   std::string current;
                   reader(
                       [&](const httplib::MultipartFormData& file) {
                           current = file.name;
                           parts[current].clear();
                           return true;
                       },
                       [&](const char* data, size_t n) {
                           parts[current].append(data, n);
                           return true;
                       });
                   fields = std::move(parts);
               } else {
                   std::string body;
                   reader([&](const char* data, size_t n) {
                       body.append(data, n);
                       return true;
                   });
                   fields = wire::ParseForm(body);
               }
               const ExecuteOutcome o = ExecuteData(fields, dbPath(), settings_);
               tlsOp = o.op;
               tlsState = o.state;
               tlsError = o.error;
               if (o.stream) {
                   // Large answers go out while they are written (chunked), never whole.
                   res.set_chunked_content_provider(
                       "application/json; charset=utf-8",
                       [stream = o.stream](size_t, httplib::DataSink& sink) {
                           const bool ok = stream([&sink](std::string_view piece) {
                               return sink.write(piece.data(), piece.size());
                           });
                           if (ok)
                               sink.done();
                           return ok;
                       });
                   return;
               }
               res.set_content(o.reply, "application/json; charset=utf-8");
           });

    s.Get(R"(/data/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        ClearLogNote();
        ServeDataFile(req, res, config_);
    });

    s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::string line =
            req.method + " " + Printable(req.path) + " " + std::to_string(res.status);
        if (!tlsOp.empty())
            line += " op=" + Printable(tlsOp, 100);
        if (tlsState >= 0 && req.method == "POST")
            line += " state=" + std::to_string(tlsState);
        if (!tlsError.empty())
            line += " error=" + Printable(tlsError);
        LogLine(line);
        ClearLogNote();
    });
}

int HttpService::bind(const std::string& host, int port) {
    if (port == 0)
        return server_->bind_to_any_port(host);
    return server_->bind_to_port(host, port) ? port : -1;
}

bool HttpService::run() {
    return server_->listen_after_bind();
}

void HttpService::stop() {
    server_->stop();
}

} // namespace service
