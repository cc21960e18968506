// F2: how long a FlightGear packet takes to show on the live panel's page,
// in Debian's Chromium: not a test, nothing here passes or fails on a
// figure.
//
//   node benchmarks/flightgear_page_bench.mjs HOST_PROGRAM [--quick] [--rows]
//
// `corvelain_host serve --rate 60 --flightgear PORT` on the sample panel,
// its page watching the main window. Packets made from one of the committed
// recording's, their indicated airspeed stepping between two values, are
// sent to PORT over UDP one at a time; each is timed from its send to the
// first draw of the page whose pixels differ in the airspeed indicator's
// box. The send happens in this process and the draw in the page, so the
// two clocks are tied together by the round trips of page.evaluate (the
// shortest of many, before and after), whose half-widths bound the error.
// Uses the npm packages of tests/browser (npm ci there). --rows prints only
// the row of scripts/bench.sh's table.
import {execFileSync} from 'node:child_process';
import dgram from 'node:dgram';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {open_browser} from '../tests/browser/browser.mjs';
import {start_server} from '../tests/browser/serve.mjs';

const here = import.meta.dirname;
const root = path.resolve(here, '..');
const args = process.argv.slice(2);
const host = args.find((a) => !a.startsWith('--'));
const quick = args.includes('--quick');
const rows_only = args.includes('--rows');
if (!host) {
  console.error('usage: node benchmarks/flightgear_page_bench.mjs HOST_PROGRAM [--quick] [--rows]');
  process.exit(2);
}

const rate = 60;
const samples = quick ? 40 : 300;
const speeds = [80, 120];  // knots: the needle swings about 60 degrees
// A step's needle is left this long to come to rest before the next packet.
const settle_ms = 100;
const recording = path.join(root, 'tests/flightgear/c172p_climb_turn.rec');

function progress(text) {
  process.stderr.write(`flightgear_page_bench: ${text}\n`);
}

function now_ms() {
  return performance.timeOrigin + performance.now();
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The protocol's field names in order, as the host writes them.
function protocol_fields() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'corvelain-f2-'));
  try {
    execFileSync(host, ['flightgear-protocol', folder], {stdio: 'ignore'});
    const xml = fs.readFileSync(path.join(folder, 'corvelain.xml'), 'utf8');
    return [...xml.matchAll(/<name>([^<]*)<\/name>/g)].map((m) => m[1]);
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

// A packet from the middle of the recording (in flight, the engine
// running), as a list of fields.
function recorded_fields(count) {
  const lines = fs.readFileSync(recording, 'utf8').split('\n').filter((l) => l && !l.startsWith('#'));
  const fields = lines[Math.floor(lines.length / 2)].split('\t').slice(1);
  if (fields.length !== count)
    throw new Error(`the recording's packets have ${fields.length} fields, the protocol ${count}`);
  return fields;
}

async function free_udp_port() {
  const socket = dgram.createSocket('udp4');
  await new Promise((resolve) => socket.bind(0, '127.0.0.1', resolve));
  const {port} = socket.address();
  await new Promise((resolve) => socket.close(resolve));
  return port;
}

async function get_json(url, what) {
  const response = await fetch(new URL(what, url));
  return response.json();
}

// The page's clock less this process's, from the shortest of `count` round
// trips: {offset, error} in ms.
async function clock_offset(page, count) {
  let best = {offset: 0, error: Infinity};
  for (let i = 0; i < count; ++i) {
    const before = now_ms();
    const there = await page.evaluate(() => performance.timeOrigin + performance.now());
    const after = now_ms();
    if ((after - before) / 2 < best.error) best = {offset: there - (before + after) / 2, error: (after - before) / 2};
  }
  return best;
}

function percentile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
}

function fmt(n, digits = 1) {
  return Number.isFinite(n) ? n.toFixed(digits) : '-';
}

// Arms the page: the box's pixels as they are now, and the time (the page's
// clock) of the first draw after which they differ.
function arm(page, box) {
  return page.evaluate((b) => {
    const canvas = document.querySelector('canvas.picture[data-window="0"]');
    const context = canvas.getContext('2d');
    const before = context.getImageData(b.x, b.y, b.w, b.h).data;
    window.benchPacket = {changed: 0};
    window.panelHooks.afterDraw = (index) => {
      if (index !== 0 || window.benchPacket.changed) return;
      const now = context.getImageData(b.x, b.y, b.w, b.h).data;
      for (let k = 0; k < now.length; ++k) {
        if (now[k] !== before[k]) {
          window.benchPacket.changed = performance.timeOrigin + performance.now();
          return;
        }
      }
    };
  }, box);
}

async function measure(server, page, port) {
  const names = protocol_fields();
  const airspeed = names.indexOf('AIRSPEED');
  if (airspeed < 0) throw new Error('the protocol has no AIRSPEED field');
  const fields = recorded_fields(names.length);
  const packet = (knots) => {
    fields[airspeed] = knots.toFixed(6);
    return Buffer.from(fields.join('\t') + '\n');
  };
  const socket = dgram.createSocket('udp4');
  const send = (bytes) =>
    new Promise((resolve, reject) => socket.send(bytes, port, '127.0.0.1', (e) => (e ? reject(e) : resolve())));
  try {
    const state = await get_json(server.url, 'state');
    const gauge = state.windows[0].gauges.find((g) => g.ref === 'Airspeed');
    const box = {x: Math.floor(gauge.x), y: Math.floor(gauge.y), w: Math.round(gauge.width),
                 h: Math.round(gauge.height)};
    // The link live and the needle at the first speed before anything is
    // timed.
    await send(packet(speeds[0]));
    await sleep(settle_ms * 2);
    const link = (await get_json(server.url, 'state')).flightgear;
    if (!link.live) throw new Error(`the link is not live: ${JSON.stringify(link)}`);

    const start = await clock_offset(page, 40);
    const sent = [];
    const changed = [];
    // Changes drawn before their packet left: the needle was still moving
    // when the page was armed; such a packet is sent again.
    let early = 0;
    for (let i = 0; sent.length < samples; ++i) {
      await arm(page, box);
      // A random wait, so that packets arrive at every point of the frame.
      await sleep(Math.random() * (1000 / rate));
      const at = now_ms();
      await send(packet(speeds[(i + 1) % 2]));
      await page.waitForFunction(() => window.benchPacket.changed > 0, null, {polling: 5, timeout: 10000});
      const when = await page.evaluate(() => window.benchPacket.changed);
      if (when - start.offset < at) {
        early += 1;
        if (early > samples) throw new Error('the airspeed needle never comes to rest');
      } else {
        sent.push(at);
        changed.push(when);
        if (sent.length % 50 === 0) progress(`${sent.length} packets`);
      }
      await sleep(settle_ms);
    }
    await page.evaluate(() => (window.panelHooks.afterDraw = null));
    const end = await clock_offset(page, 40);
    const offset = (start.offset + end.offset) / 2;
    const times = sent.map((at, k) => changed[k] - offset - at);
    const final = await get_json(server.url, 'state');
    times.sort((a, b) => a - b);
    return {
      count: times.length,
      p50: percentile(times, 0.5),
      p95: percentile(times, 0.95),
      max: times[times.length - 1],
      min: times[0],
      clock_error: Math.max(start.error, end.error),
      drift: end.offset - start.offset,
      early,
      received: final.flightgear.received,
      dropped: final.flightgear.dropped,
    };
  } finally {
    socket.close();
  }
}

async function main() {
  const port = await free_udp_port();
  const panel = path.join(root, 'host/sample/panel.cfg');
  const server = await start_server(host, ['--panel', panel, '--port', '0', '--rate', String(rate),
                                           '--flightgear', String(port)]);
  let result;
  let size = '';
  let browser;
  try {
    browser = await open_browser({width: 1400, height: 1000});
    const page = browser.page;
    page.on('pageerror', (error) => progress(`page error: ${error.message}`));
    await page.goto(server.url);
    await page.waitForFunction(() => Number(document.querySelector('canvas.picture[data-window="0"]')?.dataset.frame) > 0);
    const state = await get_json(server.url, 'state');
    size = `${state.windows[0].width}x${state.windows[0].height}`;
    result = await measure(server, page, port);
  } finally {
    if (browser) await browser.close();
    await server.stop();
  }
  const goal = 1000 / rate + 10;
  const load = os.loadavg()[0].toFixed(1);
  const row =
    `| F2 | a FlightGear packet (UDP, loopback) to its new pixels on the page's canvas, the airspeed needle ` +
    `stepping ${speeds[0]} and ${speeds[1]} kt, main window ${size} at ${rate} frames/s (${result.count} packets) | ` +
    `${fmt(result.p95)} ms at the 95th percentile (median ${fmt(result.p50)}, max ${fmt(result.max)}; ` +
    `clocks tied within ${fmt(result.clock_error, 2)} ms; load average ${load}) | ` +
    `at most ${fmt(goal)} ms (a frame period + 10 ms) |`;
  if (rows_only) {
    console.log(row);
    return;
  }
  console.log(`flightgear_page_bench: ${os.cpus()[0]?.model ?? 'unknown'}, ${os.cpus().length} cores` +
              `${quick ? ', --quick' : ''}, load average ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  console.log(`F2: ${result.count} packets at ${rate} frames/s: 95th percentile ${fmt(result.p95)} ms, ` +
              `median ${fmt(result.p50)} ms, min ${fmt(result.min)} ms, max ${fmt(result.max)} ms`);
  console.log(`the host counted ${result.received} packets received, ${result.dropped} dropped; ` +
              `${result.early} sent again (the needle still moving); ` +
              `clock offset drift ${fmt(result.drift, 3)} ms, each reading within ${fmt(result.clock_error, 3)} ms`);
  console.log('');
  console.log('| figure | what | measured | goal |');
  console.log('|---|---|---|---|');
  console.log(row);
}

main().catch((error) => {
  console.error(`flightgear_page_bench: ${error.stack || error}`);
  process.exit(1);
});
