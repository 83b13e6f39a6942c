#!/usr/bin/env node
'use strict';
// Load figures of the room server: the same bot load on a cluster of 1 node and of 3 nodes (each with its own
// Redis, PostgreSQL and HAProxy on loopback), side by side. Not part of the test run: it takes minutes.
//
//   node bench/cluster-load.js [--riders 2000] [--pk-rooms 100] [--seconds 60] [--nodes 1,3] [--cpu-prof DIR]
//
// --cpu-prof DIR: each node writes a V8 CPU profile of its run into DIR (open it in a browser's devtools).
// For each cluster size: the riders' figures (last line of build/ride-bots), the CPU the nodes, Redis, HAProxy and
// the bots used while the riders rode, as cores kept busy (the median of one-second samples) and riders per busy
// node core, and how late the nodes' event loops ran (the worst node's p99 and max, from their health answers).
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { startCluster } = require('../services/src/cluster');

const ROOT = path.join(__dirname, '..');
const BOTS = path.join(ROOT, 'build', 'ride-bots');
const TICKS = 100; // clock ticks per second of /proc/<pid>/stat on Linux

function parseArgs(argv) {
  const o = { riders: 2000, pkRooms: 100, seconds: 60, nodes: [1, 3] };
  for (let i = 0; i < argv.length; i += 2) {
    const v = argv[i + 1];
    if (argv[i] === '--riders') o.riders = Number(v);
    else if (argv[i] === '--pk-rooms') o.pkRooms = Number(v);
    else if (argv[i] === '--seconds') o.seconds = Number(v);
    else if (argv[i] === '--nodes') o.nodes = v.split(',').map(Number);
    else if (argv[i] === '--cpu-prof') o.cpuProf = path.resolve(v);
    else throw new Error(`unknown option ${argv[i]}`);
  }
  if (!(o.riders >= 0 && o.riders <= 20000 && o.pkRooms >= 0 && o.pkRooms <= 1000 && o.seconds >= 5 && o.seconds <= 600
    && o.nodes.every((n) => Number.isInteger(n) && n >= 1 && n <= 16))) throw new Error('option out of range');
  return o;
}

function cpuSeconds(pid) {
  try {
    const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = f.slice(f.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / TICKS; // utime, stime
  } catch {
    return 0;
  }
}

/** The bots' process and a promise of its end with its output. */
function runBots(args) {
  const child = spawn(BOTS, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  const done = new Promise((resolve, reject) => {
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err += d; });
    child.once('error', reject);
    child.once('exit', (code) => resolve({ code, out, err }));
  });
  return { pid: child.pid, done };
}

/**
 * Samples every second the cores each group of processes keeps busy; stop() gives each group's median, which is
 * its figure while the riders ride (the ride is most of the run; connecting and the last drain are short).
 */
function sampleCpu(groups) {
  const total = (k) => groups[k].reduce((s, p) => s + cpuSeconds(p), 0);
  const rates = Object.fromEntries(Object.keys(groups).map((k) => [k, []]));
  let last = Object.fromEntries(Object.keys(groups).map((k) => [k, total(k)]));
  let at = Date.now();
  const timer = setInterval(() => {
    const now = Date.now();
    const next = Object.fromEntries(Object.keys(groups).map((k) => [k, total(k)]));
    for (const k of Object.keys(groups)) rates[k].push((next[k] - last[k]) / ((now - at) / 1000));
    last = next;
    at = now;
  }, 1000);
  return () => {
    clearInterval(timer);
    const median = (xs) => {
      const s = [...xs].sort((a, b) => a - b);
      return s.length ? s[s.length >> 1] : 0;
    };
    return Object.fromEntries(Object.entries(rates).map(([k, xs]) => [k, median(xs)]));
  };
}

async function measure(nodes, o) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `ride-cluster-bench-${nodes}-`));
  fs.chmodSync(dir, 0o755);
  const cluster = await startCluster({
    nodes,
    dataDir: dir,
    nodeArgs: ['--max-connections-per-address', '50000', '--max-rooms-per-address', '5000',
      '--pk-rooms', String(Math.max(4, o.pkRooms))],
    nodeExecArgv: o.cpuProf ? ['--cpu-prof', `--cpu-prof-dir=${o.cpuProf}`] : [],
  });
  try {
    const pids = {
      nodes: cluster.nodes.map((n) => n.pid),
      redis: [cluster.children.redis.pid],
      haproxy: [cluster.children.haproxy.pid],
    };
    const args = ['--url', `ws://127.0.0.1:${cluster.port}`, '--riders', String(o.riders), '--seconds', String(o.seconds)];
    if (o.pkRooms > 0) args.push('--pk', '--pk-rooms', String(o.pkRooms));
    const bots = runBots(args);
    const stopSampling = sampleCpu({ ...pids, bots: [bots.pid] });
    const r = await bots.done;
    const busy = stopSampling();
    // How late each node's event loop ran (since it started): the share of the relay time that is the server's.
    const loops = await Promise.all(cluster.nodes.map(async (n) => {
      try {
        return (await (await fetch(`http://127.0.0.1:${n.port}/health`)).json()).eventLoopDelayMs;
      } catch {
        return null;
      }
    }));
    const lines = r.out.trim().split('\n');
    const last = lines[lines.length - 1] || '';
    const m = /^riders (\d+) p50 ([\d.]+) p99 ([\d.]+) max ([\d.]+) lost (\d+) reconnects (\d+)$/.exec(last);
    if (!m) throw new Error(`ride-bots gave no summary (exit ${r.code}):\n${r.out}\n${r.err.slice(-2000)}`);
    return {
      nodes, riders: Number(m[1]), p50: Number(m[2]), p99: Number(m[3]), max: Number(m[4]), lost: Number(m[5]),
      reconnects: Number(m[6]), placedAll: r.code === 0, busy, detail: lines.slice(0, -1),
      loopP99: Math.max(...loops.map((l) => (l ? l.p99 : NaN))), loopMax: Math.max(...loops.map((l) => (l ? l.max : NaN))),
    };
  } finally {
    await cluster.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function main() {
  const o = parseArgs(process.argv.slice(2));
  if (!fs.existsSync(BOTS)) throw new Error(`${BOTS} is missing: ./run build first`);
  const results = [];
  for (const n of o.nodes) {
    process.stderr.write(`cluster of ${n} node(s): ${o.riders} free riders + ${o.pkRooms} head-to-head rooms of 5, ${o.seconds} s\n`);
    const r = await measure(n, o);
    for (const l of r.detail) process.stderr.write(`  ${l}\n`);
    results.push(r);
  }
  const row = (cells) => `| ${cells.join(' | ')} |`;
  console.log(`load: ${o.riders} free riders in rooms of 50 + ${o.pkRooms} head-to-head rooms of 5, ${o.seconds} s, `
    + `${os.cpus().length} cores, load average ${os.loadavg()[0].toFixed(1)} at the end`);
  console.log(row(['nodes', 'riders', 'relay p50 ms', 'relay p99 ms', 'max ms', 'lost', 'reconnects', 'all placed',
    'node cores busy', 'riders per node core', 'redis cores', 'haproxy cores', 'bots cores',
    'node loop delay p99 / max ms']));
  console.log(row(Array(14).fill('---')));
  for (const r of results) {
    console.log(row([r.nodes, r.riders, r.p50, r.p99, r.max, r.lost, r.reconnects, r.placedAll ? 'yes' : 'no',
      r.busy.nodes.toFixed(2), Math.round(r.riders / Math.max(r.busy.nodes, 0.01)), r.busy.redis.toFixed(2),
      r.busy.haproxy.toFixed(2), r.busy.bots.toFixed(2), `${r.loopP99} / ${r.loopMax}`]));
  }
}

if (require.main === module) {
  main().catch((err) => {
    process.stderr.write(`${err.stack || err}\n`);
    process.exit(1);
  });
}
