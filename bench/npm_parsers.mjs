// Times the npm parsers @iptv/playlist and iptv-playlist-parser on the same
// corpus files as the program's own loader (decode + parse, median of 9 runs,
// which span half a second or more): wall time, and the process's processor time (all its threads) over the same span.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
const require = createRequire(process.cwd() + '/');
const iptvPlaylist = require('@iptv/playlist');
const ippParser = require('iptv-playlist-parser');

const dir = process.argv[2];
const files = ['index.m3u', 'index.category.m3u', 'index.language.m3u', 'index.country.m3u', 'index.region.m3u'];
const parsers = {
  '@iptv/playlist': (text) => (iptvPlaylist.parseM3U || iptvPlaylist.default?.parseM3U)(text).channels.length,
  'iptv-playlist-parser': (text) => ippParser.parse(text).items.length,
};
const median = (v) => v.sort((a, b) => a - b)[Math.floor(v.length / 2)];
for (const [name, parse] of Object.entries(parsers)) {
  for (const file of files) {
    const bytes = readFileSync(`${dir}/${file}`);
    const times = [];
    const cpu = [];
    let count = 0;
    for (let run = 0; run < 9; run++) {
      const t0 = process.hrtime.bigint();
      const c0 = process.cpuUsage();
      count = parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
      const c = process.cpuUsage(c0);
      times.push(Number(process.hrtime.bigint() - t0) / 1e6);
      cpu.push((c.user + c.system) / 1e3);
    }
    const ms = median(times);
    console.log(`${name.padEnd(22)} ${file.padEnd(20)} ${String(count).padStart(7)} entries ${ms.toFixed(2).padStart(8)} ms ${(bytes.length / 1e6 / (ms / 1000)).toFixed(1).padStart(7)} MB/s  cpu ${median(cpu).toFixed(2).padStart(8)} ms`);
  }
}
