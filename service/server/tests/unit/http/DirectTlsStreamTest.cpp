#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DirectTlsStream.h"

namespace karvel::service::server {
namespace {

namespace asio = boost::asio;
using boost::beast::error_code;
using Acceptor = asio::basic_socket_acceptor<asio::ip::tcp, LoopExecutor>;
using namespace std::chrono_literals;

// A self-signed P-256 certificate for "localhost", made once in memory.
struct Identity {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    Identity() {
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        X509_set_pubkey(certificate, key);
        X509_sign(certificate, key, EVP_sha256());
    }
};
const Identity& identity() {
    static const Identity made;
    return made;
}

asio::ssl::context serverContext() {
    asio::ssl::context context(asio::ssl::context::tls_server);
    SSL_CTX_use_certificate(context.native_handle(), identity().certificate);
    SSL_CTX_use_PrivateKey(context.native_handle(), identity().key);
    return context;
}

// A blocking OpenSSL client that trusts the certificate above, run on a thread of its own.
class Client {
public:
    using Script = std::function<void(SSL*, int socket)>;

    Client(unsigned short port, Script script, int receiveBuffer = 0)
        : thread_([this, port, script = std::move(script), receiveBuffer] {
              run(port, script, receiveBuffer);
          }) {}
    ~Client() { thread_.join(); }

    std::string failure;  // what went wrong on the client's side, read after join

private:
    void run(unsigned short port, const Script& script, int receiveBuffer) {
        SSL_CTX* context = SSL_CTX_new(TLS_client_method());
        X509_STORE_add_cert(SSL_CTX_get_cert_store(context), identity().certificate);
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) {
            ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        SSL* tls = SSL_new(context);
        if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            failure = "cannot connect";
        } else {
            SSL_set_fd(tls, socket);
            script(tls, socket);
        }
        SSL_free(tls);
        ::close(socket);
        SSL_CTX_free(context);
    }

    std::thread thread_;
};

std::string readAll(SSL* tls, std::size_t size) {
    std::string got(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        std::size_t n = 0;
        if (SSL_read_ex(tls, got.data() + done, size - done, &n) != 1) {
            break;
        }
        done += n;
    }
    got.resize(done);
    return got;
}

// The server's side: one connection accepted on a loop run by the test.
class DirectTlsStreamTest : public ::testing::Test {
protected:
    unsigned short port() const { return acceptor_.local_endpoint().port(); }

    TimedSocket::Socket accept() { return acceptor_.accept(); }

    // Runs the loop until `done` or a guard far beyond any limit the tests set.
    void runUntil(const bool& done) {
        loop_.restart();
        const auto guard = std::chrono::steady_clock::now() + 20s;
        while (!done && std::chrono::steady_clock::now() < guard) {
            loop_.run_one_for(50ms);
        }
        ASSERT_TRUE(done) << "the operation never completed";
    }

    struct Outcome {
        error_code error;
        std::size_t moved = 0;
    };
    // Starts one operation with a handler of its own, given to `start`, and runs the loop until
    // it completes.
    template <class Start>
    Outcome complete(Start start) {
        Outcome outcome;
        bool done = false;
        start([&](error_code ec, auto... moved) {
            outcome.error = ec;
            ((outcome.moved = moved), ...);
            done = true;
        });
        runUntil(done);
        return outcome;
    }

    Outcome handshake(DirectTlsStream& stream, asio::const_buffer alreadyRead = {}) {
        return complete([&](auto handler) {
            stream.async_handshake(asio::ssl::stream_base::server, alreadyRead, handler);
        });
    }

    asio::io_context loop_{1};
    Acceptor acceptor_{loop_.get_executor(),
                       asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    asio::ssl::context context_ = serverContext();
};

// The bytes taken from the socket before TLS starts (after a PROXY header, say) may end
// anywhere in the ClientHello: inside its record header, inside its body, or with all of it.
TEST_F(DirectTlsStreamTest, AHandshakeTakesTheBytesReadBeforeItWhereverTheyEnd) {
    constexpr std::size_t kAll = 0;  // the whole record, whatever its length
    for (const std::size_t split :
         {std::size_t{1}, std::size_t{3}, std::size_t{5}, std::size_t{60}, kAll}) {
        SCOPED_TRACE("bytes read before the handshake: " +
                     (split == kAll ? std::string("all") : std::to_string(split)));
        std::string clientGot;
        bool closedCleanly = false;
        std::optional<Client> client;
        client.emplace(port(), [&](SSL* tls, int) {
            if (SSL_connect(tls) != 1 || SSL_write(tls, "ping", 4) != 4) {
                return;
            }
            clientGot = readAll(tls, 4);
            char byte = 0;
            closedCleanly =
                SSL_read(tls, &byte, 1) == 0 && SSL_get_error(tls, 0) == SSL_ERROR_ZERO_RETURN;
        });
        TimedSocket::Socket socket = accept();
        std::vector<std::uint8_t> before(split == kAll ? 5 : split);
        asio::read(socket, asio::buffer(before));
        if (split == kAll) {
            before.resize(5 + (before[3] << 8 | before[4]));
            asio::read(socket, asio::buffer(before.data() + 5, before.size() - 5));
        }
        DirectTlsStream stream(std::move(socket), context_);
        stream.next_layer().expires_after(10s);
        std::string serverGot(4, '\0');
        error_code failed = handshake(stream, asio::buffer(before)).error;
        if (!failed) {
            failed = complete([&](auto handler) {
                         asio::async_read(stream, asio::buffer(serverGot), handler);
                     }).error;
        }
        if (!failed) {
            failed = complete([&](auto handler) {
                         asio::async_write(stream, asio::buffer("pong", 4), handler);
                     }).error;
        }
        if (!failed) {
            SSL_set_shutdown(stream.native_handle(), SSL_RECEIVED_SHUTDOWN);
            failed = complete([&](auto handler) { stream.async_shutdown(handler); }).error;
        }
        stream.next_layer().close();
        client.reset();
        EXPECT_FALSE(failed) << failed.message();
        EXPECT_EQ(serverGot, "ping");
        EXPECT_EQ(clientGot, "pong");
        EXPECT_TRUE(closedCleanly) << "no close_notify reached the client";
    }
}

// A reply far larger than the socket's buffers is gathered from several buffers and sent as
// the peer makes room, which it does only after a while.
TEST_F(DirectTlsStreamTest, AWriteLargerThanTheSocketHoldsWaitsForTheReaderAndArrivesWhole) {
    const std::string head = "header ";
    std::string body(1 << 20, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>('a' + i % 23);
    }
    std::string clientGot;
    std::optional<Client> client;
    client.emplace(
        port(),
        [&](SSL* tls, int) {
            if (SSL_connect(tls) != 1) {
                return;
            }
            std::this_thread::sleep_for(300ms);  // the server's writes meet a full socket
            clientGot = readAll(tls, head.size() + body.size());
        },
        16 * 1024);
    TimedSocket::Socket socket = accept();
    socket.set_option(asio::socket_base::send_buffer_size(16 * 1024));
    DirectTlsStream stream(std::move(socket), context_);
    stream.next_layer().expires_after(10s);
    error_code failed = handshake(stream).error;
    std::size_t written = 0;
    if (!failed) {
        const std::array<asio::const_buffer, 2> buffers{asio::buffer(head), asio::buffer(body)};
        const Outcome sent =
            complete([&](auto handler) { asio::async_write(stream, buffers, handler); });
        failed = sent.error;
        written = sent.moved;
    }
    EXPECT_FALSE(failed) << failed.message();
    EXPECT_EQ(written, head.size() + body.size());
    stream.next_layer().close();  // what is written still reaches the client
    client.reset();
    EXPECT_TRUE(clientGot == head + body) << "the client got " << clientGot.size() << " bytes";
}

// One limit covers every wait; moved sooner it holds at once, moved later it is not enforced
// early; what starts after it passed fails at once, until a new limit is set.
TEST_F(DirectTlsStreamTest, TheTimeLimitHoldsAsLastSet) {
    Client client(port(), [&](SSL* tls, int) {
        if (SSL_connect(tls) != 1) {
            return;
        }
        std::this_thread::sleep_for(300ms);
        SSL_write(tls, "late", 4);
        char byte = 0;
        SSL_read(tls, &byte, 1);  // until the server closes
    });
    DirectTlsStream stream(accept(), context_);
    stream.next_layer().expires_after(60s);  // beyond runUntil's guard
    const error_code handshaken = handshake(stream).error;
    ASSERT_FALSE(handshaken) << handshaken.message();

    // Moved later at once: the data arriving after 300 ms is read.
    stream.next_layer().expires_after(50ms);
    stream.next_layer().expires_after(10s);
    std::string got(4, '\0');
    const error_code late =
        complete([&](auto handler) { asio::async_read(stream, asio::buffer(got), handler); }).error;
    EXPECT_FALSE(late) << late.message();
    EXPECT_EQ(got, "late");

    // Moved sooner: a read of what never comes ends at the shorter limit, long before the
    // longer one, and the guard of runUntil.
    stream.next_layer().expires_after(60s);
    stream.next_layer().expires_after(100ms);
    const auto readSome = [&](auto handler) { stream.async_read_some(asio::buffer(got), handler); };
    EXPECT_EQ(complete(readSome).error, boost::beast::error::timeout);
    const error_code after = complete(readSome).error;
    EXPECT_EQ(after, boost::beast::error::timeout) << "a read began after the limit waited";

    stream.next_layer().expires_after(10s);
    EXPECT_FALSE(stream.next_layer().expired());
    stream.next_layer().close();
}

// What is not a TLS client, or one gone mid-handshake, ends the handshake with an error rather
// than a wait or a crash.
TEST_F(DirectTlsStreamTest, AHandshakeWithAPeerThatIsNotTlsOrLeavesFailsAtOnce) {
    struct Case {
        const char* what;
        std::function<void(SSL*, int)> peer;
    };
    const std::vector<Case> cases{
        {"plain HTTP",
         [](SSL*, int socket) {
             const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
             ::send(socket, request.data(), request.size(), MSG_NOSIGNAL);
             char byte = 0;
             ::recv(socket, &byte, 1, 0);  // until the server closes
         }},
        {"half a ClientHello, then gone",
         [](SSL* tls, int socket) {
             // The hello is made against a memory BIO, so that only part of it is sent.
             BIO* out = BIO_new(BIO_s_mem());
             SSL_set_bio(tls, BIO_new(BIO_s_mem()), out);
             SSL_connect(tls);
             char* hello = nullptr;
             const long size = BIO_get_mem_data(out, &hello);
             ::send(socket, hello, static_cast<std::size_t>(size / 2), MSG_NOSIGNAL);
             ::shutdown(socket, SHUT_WR);
             char byte = 0;
             ::recv(socket, &byte, 1, 0);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Client client(port(), test.peer);
        DirectTlsStream stream(accept(), context_);
        stream.next_layer().expires_after(10s);
        const error_code outcome = handshake(stream).error;
        ASSERT_FALSE(HasFatalFailure()) << "the handshake never ended";
        EXPECT_TRUE(outcome) << "the handshake succeeded";
        EXPECT_NE(outcome, boost::beast::error::timeout) << "it waited for the limit";
        stream.next_layer().close();
    }
}

}  // namespace
}  // namespace karvel::service::server
