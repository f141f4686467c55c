// The fake gateway's HTTP and SOAP handling.
#include "fakegateway.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {
// Shared by the device description, the search for the action in a request and the response
// namespace, so all three name the same service.
const char* kService = "urn:schemas-upnp-org:service:WANIPConnection:1";

// Gives the text between the first `<name>` and the next `</name>`. A missing, unclosed or empty
// element all give "", and an opening tag with attributes does not match. For
// `<NewProtocol>UDP</NewProtocol>`, a is 0, b is 16 and the opening tag takes 13 characters, so 16
// - 0 - 13 = 3 characters are returned.
std::string Tag(const std::string& body, const std::string& name) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    const size_t a = body.find(open);
    if (a == std::string::npos) return "";
    const size_t b = body.find(close, a);
    return b == std::string::npos ? "" : body.substr(a + open.size(), b - a - open.size());
}

// Content-Length is the body's size in bytes, and "Connection: close" matches Run, which closes
// the socket after a single answer.
std::string Http(const std::string& type, const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}
}  // namespace

FakeGateway::FakeGateway() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in `a` is still zero, so the kernel picks a free one and gateways in parallel test
    // runs don't collide. getsockname then reads the choice back for RootUrl.
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 8);
    // Started last, once the socket listens and port_ is set. A client may connect as soon as the
    // constructor returns, as the backlog holds it until Run accepts.
    thread_ = std::thread([this] { Run(); });
}

FakeGateway::~FakeGateway() {
    // The order matters: the flag ends the loop, join waits for a request in progress, and only
    // then is the descriptor closed, so Run never polls a closed or reused number.
    running_ = false;
    thread_.join();
    close(fd_);
}

std::string FakeGateway::RootUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/rootDesc.xml";
}

// Returns a copy taken under the lock, because the gateway's thread may append while a test reads.
std::vector<FakeGateway::Call> FakeGateway::Calls() const {
    std::lock_guard<std::mutex> l(mu_);
    return calls_;
}

int FakeGateway::CountOf(const std::string& action) const {
    std::lock_guard<std::mutex> l(mu_);
    int n = 0;
    for (const Call& c : calls_) n += c.action == action;
    return n;
}

std::map<std::string, FakeGateway::Call> FakeGateway::Mappings() const {
    std::lock_guard<std::mutex> l(mu_);
    return mappings_;
}

void FakeGateway::Run() {
    while (running_) {
        pollfd p{fd_, POLLIN, 0};
        // The 20 ms timeout is what lets an idle loop look at running_ again; without it the
        // destructor's join would wait for another connection.
        if (poll(&p, 1, 20) <= 0) continue;
        const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        std::string req;
        char buf[4096];
        // Read the head, then as much body as it announces (bounded waits).
        for (int turns = 0; turns < 100; ++turns) {
            pollfd q{c, POLLIN, 0};
            // Silence of 50 ms ends the reading, and whatever has arrived is then answered. With
            // 100 turns at most, one client can hold the thread for about 5 seconds of waiting.
            if (poll(&q, 1, 50) <= 0) break;
            const ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            req.append(buf, static_cast<size_t>(n));
            const size_t head = req.find("\r\n\r\n");
            if (head == std::string::npos) continue;
            size_t length = 0;
            const size_t cl = req.find("Content-Length:");
            const size_t cl2 = cl == std::string::npos ? req.find("CONTENT-LENGTH:") : cl;
            // Both spellings are 15 characters long. stoul skips the space before the number and
            // stops at the line end. Without the header the length stays 0, so a GET is complete
            // at its blank line.
            if (cl2 != std::string::npos) length = std::stoul(req.substr(cl2 + 15));
            // The 4 is the blank line itself: with head at 120 and a length of 300, reading stops
            // once 424 bytes are in.
            if (req.size() >= head + 4 + length) break;
        }
        const std::string answer = Answer(req);
        // MSG_NOSIGNAL turns a client that has already hung up into a plain error; otherwise
        // SIGPIPE could end the test process.
        send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        close(c);
    }
}

// Runs on the gateway's thread. The description is matched by the start of the request, an action
// by POST plus the service name and "#" anywhere in it; the rest gets a 404. The path of a POST is
// not checked.
std::string FakeGateway::Answer(const std::string& req) {
    if (req.rfind("GET /rootDesc.xml", 0) == 0) {
        const std::string ctl = "/ctl/IPConn";
        return Http(
            "text/xml",
            "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
            "<specVersion><major>1</major><minor>0</minor></specVersion>"
            "<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
            "<friendlyName>Test gateway</friendlyName><deviceList><device>"
            "<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><deviceList><device>"
            "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType><serviceList><service>"
            "<serviceType>" +
                std::string(kService) +
                "</serviceType><serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>"
                "<controlURL>" +
                ctl +
                "</controlURL><eventSubURL>/evt/IPConn</eventSubURL><SCPDURL>/WANIPCn.xml</SCPDURL>"
                "</service></serviceList></device></deviceList></device></deviceList></device></root>");
    }
    const size_t hash = req.find(std::string(kService) + "#");
    if (req.rfind("POST", 0) != 0 || hash == std::string::npos)
        return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    // Starts just after the "#" and walks over letters and digits, so `#AddPortMapping"` ends at
    // the quote and yields AddPortMapping.
    size_t end = hash + strlen(kService) + 1;
    while (end < req.size() && (isalnum(static_cast<unsigned char>(req[end])))) ++end;
    Call call;
    call.action = req.substr(hash + strlen(kService) + 1, end - hash - strlen(kService) - 1);
    const std::string body = req.substr(req.find("\r\n\r\n") + 4);
    // Only arguments with text are recorded, so an absent and an empty one look alike to the
    // tests.
    for (const char* k : {"NewExternalPort", "NewInternalPort", "NewInternalClient", "NewProtocol",
                          "NewLeaseDuration", "NewPortMappingDescription", "NewEnabled"})
        if (!Tag(body, k).empty()) call.args[k] = Tag(body, k);
    std::string out;
    {
        // Recording the call and changing the table happen under one lock, so no reader sees a
        // mapping whose AddPortMapping isn't in calls_ yet.
        std::lock_guard<std::mutex> l(mu_);
        calls_.push_back(call);
        // The external port alone is the key, so adding the same port again replaces the earlier
        // mapping, whatever its protocol.
        if (call.action == "AddPortMapping") mappings_[call.args["NewExternalPort"]] = call;
        if (call.action == "DeletePortMapping") mappings_.erase(call.args["NewExternalPort"]);
        if (call.action == "GetStatusInfo")
            out =
                "<NewConnectionStatus>Connected</NewConnectionStatus><NewLastConnectionError>ERROR_NONE</"
                "NewLastConnectionError>"
                "<NewUptime>10</NewUptime>";
        else if (call.action == "GetExternalIPAddress")
            out = "<NewExternalIPAddress>203.0.113.7</NewExternalIPAddress>";
        else if (call.action == "GetSpecificPortMappingEntry") {
            // For a port without a mapping `out` stays empty, and the answer is a response element
            // with nothing in it.
            auto it = mappings_.find(call.args["NewExternalPort"]);
            if (it != mappings_.end())
                out = "<NewInternalPort>" + it->second.args["NewInternalPort"] +
                      "</NewInternalPort><NewInternalClient>" + it->second.args["NewInternalClient"] +
                      "</NewInternalClient><NewEnabled>1</NewEnabled>"
                      "<NewPortMappingDescription>" +
                      it->second.args["NewPortMappingDescription"] +
                      "</NewPortMappingDescription><NewLeaseDuration>" + it->second.args["NewLeaseDuration"] +
                      "</NewLeaseDuration>";
        }
    }
    // The response element is named after the action, as in AddPortMappingResponse. Actions
    // without a branch above are recorded and get an empty response too.
    return Http("text/xml; charset=\"utf-8\"",
                "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
                    call.action + "Response xmlns:u=\"" + kService + "\">" + out + "</u:" + call.action +
                    "Response></s:Body></s:Envelope>");
}
