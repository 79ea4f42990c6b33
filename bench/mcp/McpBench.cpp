// kiv-bench-mcp: the MCP server's loop on standard input and output over stand-in abilities that
// answer at once, so that a timing measures the protocol work alone.
#include <memory>

#include "MCPServerKit/MCPServer.h"

int main() {
    const kiv::MCPServer server(std::make_shared<kiv::EchoAbilities>(), "development");
    server.run();
    return 0;
}
