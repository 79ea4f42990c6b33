// The peer of kiv-bench-mcp: the published MCP SDK's McpServer over its standard-input transport,
// with the same ten tools and the same stand-in answers (each the text of its own call; only the
// junk answer carries the Cleanup action line).
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StdioServerTransport } from '@modelcontextprotocol/sdk/server/stdio.js';
import { z } from 'zod';

const server = new McpServer(
  { name: 'kiv-tidewell', title: 'Kiv Tidewell', version: 'development' },
  {
    capabilities: { tools: { listChanged: false } },
    instructions:
      "Read-only tools about this Mac's storage, junk, memory and health. Nothing is removed: suggest the person reviews cleanups in Kiv Tidewell.",
  },
);

const annotations = { readOnlyHint: true, destructiveHint: false, openWorldHint: false };
const limit = z.number().int().describe('How many to list (default 10, at most 50)').optional();
const text = (t) => ({ content: [{ type: 'text', text: t }], isError: false });
const integer = (value, fallback) => {
  if (typeof value === 'boolean') return value ? 1 : 0;
  if (typeof value !== 'number') return fallback;
  return Math.trunc(value);
};
const inQuotes = (path) => (typeof path === 'string' ? `"${path}"` : 'none');

const tool = (name, description, inputSchema, answer) =>
  server.registerTool(name, { description, inputSchema, annotations }, async (args) => text(answer(args ?? {})));

tool('disk_space', 'Free and used space of each disk of this Mac, including space macOS can free by itself.', {}, () => 'diskSpace()');
tool('mac_profile', "This Mac's model, chip, memory, macOS version, uptime and battery.", {}, () => 'macProfile()');
tool('mac_health', 'The Mac Health grade (A to E), the checks behind it and the most useful thing to do.', {}, () => 'health()');
tool('memory_usage', 'Memory use, memory pressure and the apps using the most memory.', {}, () => 'memory()');
tool(
  'junk_summary',
  'Scans for caches, logs and other junk that can be cleaned safely, and gives the total per kind. Removes nothing.',
  {},
  () => 'junk()\n\nTo act on this, open Kiv Tidewell \u203A Cleanup: Nothing is removed until you press Clean.',
);
tool(
  'large_files',
  'The largest files in the home folder.',
  { minimum_mb: z.number().int().describe('Smallest size in megabytes (default 100)').optional(), limit },
  (a) => `largeFiles(minimumMB: ${integer(a.minimum_mb, 100)}, limit: ${integer(a.limit, 10)})`,
);
tool('recent_downloads', 'Old and large files in the Downloads folder.', { limit }, (a) => `downloads(limit: ${integer(a.limit, 10)})`);
tool(
  'folder_sizes',
  'The biggest folders directly inside a folder of the home folder.',
  { path: z.string().describe('A folder in the home folder, such as ~/Library. Default: the home folder.').optional() },
  (a) => `storage(of: ${inQuotes(a.path)})`,
);
tool(
  'explain_path',
  'Explains what a file or folder is and whether removing it is safe.',
  { path: z.string().describe('The full path, or one starting with ~/').optional() },
  (a) => `explain(${inQuotes(typeof a.path === 'string' ? a.path : '~')})`,
);
tool('recent_cleanups', 'What Kiv Tidewell removed lately (its History).', { limit }, (a) => `recentChanges(limit: ${integer(a.limit, 10)})`);

await server.connect(new StdioServerTransport());
