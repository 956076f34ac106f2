// One playlist counted by one npm parser, as a whole Node.js process:
//   node npm_count.mjs PARSER FILE     (run from the folder holding node_modules)
// The counterpart of `telvanto-m3u --count FILE` in bench-m3u-tool.sh.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
const require = createRequire(process.cwd() + '/');
const [parserName, file] = process.argv.slice(2);
const text = new TextDecoder('utf-8', { fatal: true }).decode(readFileSync(file));
let count;
if (parserName === '@iptv/playlist') {
  const m = require('@iptv/playlist');
  count = (m.parseM3U || m.default?.parseM3U)(text).channels.length;
} else {
  count = require('iptv-playlist-parser').parse(text).items.length;
}
console.log(count);
