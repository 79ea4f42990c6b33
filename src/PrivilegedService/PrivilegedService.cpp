// The root helper tool: entry, policy and executor.
