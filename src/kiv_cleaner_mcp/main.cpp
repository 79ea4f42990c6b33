// kiv-cleaner-mcp: the MCP server that outside AI clients start from the app bundle's Helpers
// folder. It takes no options, sets up once, then answers on standard input and output until the
// client closes the input. Its standard error belongs to the client, which shows it to the person.
#include <csignal>

#include "CleanerCore/Log.h"
#include "MCPServerKit/MCPServer.h"
#include "RulesKit/SignedRulePack.h"
#include "kiv_cleaner_mcp/ServerStart.h"

int main(int argc, char** argv) {
    // A client that stops reading ends the loop through the failed write, never the process.
    std::signal(SIGPIPE, SIG_IGN);
    kiv::Log::setSink(kiv::makeSyslogOnlySink());

    const kiv::ServerStart start(kiv::Locations::current(), kiv::executablePath(argc, argv),
                                 kiv::RulePackVerifier::publicKeyBase64);
    const kiv::MCPServer server(start.abilities(), start.app().version);
    server.run();
    return 0;
}
