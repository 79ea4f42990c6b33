// The root helper tool's request and answer, shared by the app and the tool.
