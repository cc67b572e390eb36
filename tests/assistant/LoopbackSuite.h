#pragma once

// Fixture base of the suites that talk to one LoopbackTLSServer. The server
// (and its certificates) is made once per suite, since each test only needs to
// set the reply it wants; a test starts only when the server has finished with
// the previous test's connection, so no test sees another's traffic.

#include "LoopbackTLSServer.h"
#include "RavuzProviders/RavuzProviders.h"

#include <gtest/gtest.h>

#include <chrono>

namespace zeltest
{

inline double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

// The provider configuration that sends requests to `server`.
inline zel::RavuzProviderConfig loopbackConfig (const LoopbackTLSServer& server)
{
    return { zel::RavuzProvider::Custom, "loopback-model", server.endpoint() };
}

class LoopbackSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE (loopbackCertificatesReady()) << "openssl could not make the test certificates";
        server = new LoopbackTLSServer (90.0);
    }

    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE (server, nullptr);
        ASSERT_TRUE (server->running());
        ASSERT_TRUE (server->waitUntilIdle (5000));
    }

    static zel::RavuzProviderConfig loopback() { return loopbackConfig (*server); }

    // Suites run one after another, so they can share the slot.
    static inline LoopbackTLSServer* server = nullptr;
};

} // namespace zeltest
