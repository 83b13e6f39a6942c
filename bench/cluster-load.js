#!/usr/bin/env node
'use strict';
// Load figures of the room server on a cluster (each cluster with its own Redis, PostgreSQL and HAProxy on
// loopback), under steady load and with its parts failing mid-ride. Not part of the test run: it takes minutes.
//
//   node bench/cluster-load.js [--riders 10000] [--pk-rooms 1000] [--seconds 60] [--nodes 3]
//                              [--scenarios load,node-kill,redis-restart] [--fault-at 20] [--bot-threads N]
//                              [--pk-lobby L] [--cpu-prof DIR] [--bots PATH]
//
// Scenarios, each on a fresh cluster of every size in --nodes:
//   load           the riders ride; relays p99 under 100 ms, nothing lost, every rider placed
//   node-kill      node 1 is killed (SIGKILL) --fault-at seconds into the ride
//   redis-restart  Redis is killed and started again on its port --fault-at seconds into the ride
// After a fault every rider must be back within 5 s, nothing may be lost after that, and every rider placed.
// --pk-lobby L: the head-to-head groups share the lobby's first L rooms (ride-bots --pk-lobby), for nodes whose
// lobby room is a queue of race instances; without it the nodes get a room per group (--pk-rooms).
// --bots PATH: the load tool to run (default build/ride-bots).
// --cpu-prof DIR: each node writes a V8 CPU profile of its run into DIR (open it in a browser's devtools).
// Per run: the riders' figures (build/ride-bots), the CPU the nodes, Redis, HAProxy and the bots used while the
// riders rode, as cores kept busy (the median of one-second samples) and riders per busy node core, and how late
// the nodes' event loops ran (the worst node's p99 and max, from their health answers). Goals that a run misses
// are listed at the end and make the exit code 1.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { startCluster } = require('../services/src/cluster');
const { startRedis } = require('../services/src/cluster/redis');

const ROOT = path.join(__dirname, '..');
const TICKS = 100; // clock ticks per second of /proc/<pid>/stat on Linux
const RELAY_P99_GOAL_MS = 100;
const RECOVERY_GOAL_S = 5;

const SCENARIOS = {
  load: { what: 'steady load', fault: null },
  'node-kill': {
    what: 'node 1 killed',
    fault: async (cluster) => cluster.nodes[0].kill(),
  },
  'redis-restart': {
    what: 'Redis killed and started again',
    // Same port, same folder, nothing kept: what a crashed store comes back as.
    fault: async (cluster, run) => {
      const port = Number(new URL(cluster.redisUrl).port);
      await new Promise((resolve) => {
        cluster.children.redis.once('exit', resolve);
        cluster.children.redis.kill('SIGKILL');
      });
      run.redis = await startRedis({ dir: path.join(run.dir, 'redis'), port, logDir: cluster.logDir });
      run.pids.redis.push(run.redis.child.pid);
    },
  },
};

function parseArgs(argv) {
  const o = {
    riders: 10000, pkRooms: 1000, seconds: 60, nodes: [3], scenarios: Object.keys(SCENARIOS), faultAt: 20,
    botThreads: Math.max(2, Math.min(8, os.cpus().length >> 1)), bots: path.join(ROOT, 'build', 'ride-bots'),
  };
  for (let i = 0; i < argv.length; i += 2) {
    const v = argv[i + 1];
    if (argv[i] === '--riders') o.riders = Number(v);
    else if (argv[i] === '--pk-rooms') o.pkRooms = Number(v);
    else if (argv[i] === '--seconds') o.seconds = Number(v);
    else if (argv[i] === '--nodes') o.nodes = v.split(',').map(Number);
    else if (argv[i] === '--scenarios') o.scenarios = v.split(',');
    else if (argv[i] === '--fault-at') o.faultAt = Number(v);
    else if (argv[i] === '--bot-threads') o.botThreads = Number(v);
    else if (argv[i] === '--cpu-prof') o.cpuProf = path.resolve(v);
    else if (argv[i] === '--bots') o.bots = path.resolve(v);
    else if (argv[i] === '--pk-lobby') o.pkLobby = Number(v);
    else throw new Error(`unknown option ${argv[i]}`);
  }
  const faults = o.scenarios.some((s) => SCENARIOS[s] && SCENARIOS[s].fault);
  if (!(o.riders >= 0 && o.riders <= 20000 && o.pkRooms >= 0 && o.pkRooms <= 1000 && o.riders + 5 * o.pkRooms <= 20000
    && o.seconds >= 5 && o.seconds <= 600 && o.nodes.every((n) => Number.isInteger(n) && n >= 1 && n <= 16)
    && o.scenarios.every((s) => SCENARIOS[s]) && Number.isInteger(o.botThreads) && o.botThreads >= 1
    && o.botThreads <= 64 && (o.pkLobby === undefined || (Number.isInteger(o.pkLobby) && o.pkLobby >= 1 && o.pkLobby <= 100))
    && o.faultAt >= 1 && (!faults || o.faultAt + RECOVERY_GOAL_S + 5 <= o.seconds))) {
    throw new Error('option out of range (a fault needs --seconds of at least --fault-at + 10)');
  }
  if (faults && o.nodes.includes(1) && o.scenarios.includes('node-kill')) throw new Error('node-kill needs 2 nodes or more');
  return o;
}

function cpuSeconds(pid) {
  try {
    const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = f.slice(f.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / TICKS; // utime, stime
  } catch {
    return null; // gone
  }
}

/** The bots' process, told of each stdout line as it comes, and a promise of its end with its output. */
function runBots(bin, args, onLine) {
  const child = spawn(bin, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  const done = new Promise((resolve, reject) => {
    let out = '';
    let err = '';
    let partial = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (d) => {
      out += d;
      partial += d;
      let nl;
      while ((nl = partial.indexOf('\n')) >= 0) {
        onLine(partial.slice(0, nl));
        partial = partial.slice(nl + 1);
      }
    });
    child.stderr.on('data', (d) => {
      err += d;
      if (err.length > 200000) err = err.slice(-100000);
    });
    child.once('error', reject);
    child.once('exit', (code) => resolve({ code, out, err }));
  });
  return { pid: child.pid, done };
}

/**
 * Samples every second the cores each group of processes keeps busy (a group's pids may grow: a restarted
 * Redis joins its group); stop() gives each group's median, its figure while the riders ride (the ride is
 * most of the run; connecting and the last drain are short). A process that ended counts as idle.
 */
function sampleCpu(groups) {
  const lastOf = new Map();
  const spent = (k) => groups[k].reduce((s, p) => {
    const now = cpuSeconds(p);
    const before = lastOf.has(p) ? lastOf.get(p) : now;
    lastOf.set(p, now === null ? before : now);
    return s + (now === null || before === null ? 0 : now - before);
  }, 0);
  const rates = Object.fromEntries(Object.keys(groups).map((k) => [k, []]));
  for (const k of Object.keys(groups)) spent(k);
  let at = Date.now();
  const timer = setInterval(() => {
    const now = Date.now();
    for (const k of Object.keys(groups)) rates[k].push(spent(k) / ((now - at) / 1000));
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

/** The figures of the bots' output, or an error quoting it. */
function readBots(r) {
  const lines = r.out.trim().split('\n');
  const last = lines[lines.length - 1] || '';
  const m = /^riders (\d+) p50 ([\d.]+) p99 ([\d.]+) max ([\d.]+) lost (\d+) reconnects (\d+)$/.exec(last);
  if (!m) throw new Error(`ride-bots gave no summary (exit ${r.code}):\n${r.out}\n${r.err.slice(-2000)}`);
  const rec = lines.map((l) => /^recovery: .* back after ([\d.]+) s \(bound [\d.]+(, still losing[^)]*)?\); lost after the bound (\d+)$/.exec(l))
    .find(Boolean);
  const unplaced = lines.map((l) => /riders never placed (\d+)/.exec(l)).find(Boolean);
  return {
    riders: Number(m[1]), p50: Number(m[2]), p99: Number(m[3]), max: Number(m[4]), lost: Number(m[5]),
    reconnects: Number(m[6]), unplaced: unplaced ? Number(unplaced[1]) : NaN, placedAll: r.code === 0,
    backAfter: rec ? (rec[2] ? Infinity : Number(rec[1])) : null, lostAfter: rec ? Number(rec[3]) : null,
    detail: lines.slice(0, -1),
  };
}

async function measure(nodes, scenario, o) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `ride-cluster-bench-${nodes}-`));
  fs.chmodSync(dir, 0o755);
  const cluster = await startCluster({
    nodes,
    dataDir: dir,
    // Without --pk-lobby each group has a room of its own; with it the nodes keep their lobby's rooms.
    nodeArgs: ['--max-connections-per-address', '50000', '--max-rooms-per-address', '5000',
      ...(o.pkLobby ? [] : ['--pk-rooms', String(Math.max(4, o.pkRooms))])],
    nodeExecArgv: o.cpuProf ? ['--cpu-prof', `--cpu-prof-dir=${o.cpuProf}`] : [],
  });
  const run = {
    dir,
    redis: null,
    pids: {
      nodes: cluster.nodes.map((n) => n.pid),
      redis: [cluster.children.redis.pid],
      haproxy: [cluster.children.haproxy.pid],
    },
  };
  const { fault } = SCENARIOS[scenario];
  let faultTimer = null;
  let faultDone = Promise.resolve();
  try {
    const loadBefore = os.loadavg()[0];
    const args = ['--url', `ws://127.0.0.1:${cluster.port}`, '--riders', String(o.riders), '--seconds',
      String(o.seconds), '--threads', String(o.botThreads)];
    if (o.pkRooms > 0) args.push('--pk', '--pk-rooms', String(o.pkRooms));
    if (o.pkRooms > 0 && o.pkLobby) args.push('--pk-lobby', String(o.pkLobby));
    if (fault) args.push('--fault-at', String(o.faultAt), '--recovery', String(RECOVERY_GOAL_S));
    // The fault is timed from the ride's start, which the bots announce once every rider has its place.
    const bots = runBots(o.bots, args, (line) => {
      if (!fault || faultTimer || !line.startsWith('ride: ')) return;
      const rideAt = Date.now();
      faultTimer = setTimeout(() => {
        process.stderr.write(`  ${SCENARIOS[scenario].what} now (${((Date.now() - rideAt) / 1000).toFixed(1)} s into the ride)\n`);
        faultDone = fault(cluster, run).catch((err) => { throw new Error(`the fault failed: ${err.message}`); });
      }, o.faultAt * 1000);
    });
    const stopSampling = sampleCpu({ ...run.pids, bots: [bots.pid] });
    const r = await bots.done;
    const busy = stopSampling();
    await faultDone;
    // How late each live node's event loop ran (since it started): the share of the relay time that is the server's.
    const loops = await Promise.all(cluster.nodes.map(async (n) => {
      try {
        return (await (await fetch(`http://127.0.0.1:${n.port}/health`)).json()).eventLoopDelayMs;
      } catch {
        return null;
      }
    }));
    const live = loops.filter(Boolean);
    return {
      nodes, scenario, ...readBots(r), busy, loadBefore, loadAfter: os.loadavg()[0],
      loopP99: live.length ? Math.max(...live.map((l) => l.p99)) : NaN,
      loopMax: live.length ? Math.max(...live.map((l) => l.max)) : NaN,
    };
  } finally {
    clearTimeout(faultTimer);
    await faultDone.catch(() => {});
    await cluster.stop();
    if (run.redis) await run.redis.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

/**
 * What on this machine keeps riders out whatever the nodes do, said before a run that would meet it: the
 * proxy's maxconn (every rider is one of its connections) and the file limit of one process (HAProxy holds two
 * descriptors per rider, the bots one).
 */
function capacityWarnings(o) {
  const riders = o.riders + 5 * o.pkRooms;
  const warnings = [];
  try {
    const cfg = fs.readFileSync(path.join(ROOT, 'services', 'deploy', 'haproxy.cfg'), 'utf8');
    const m = /^global[\s\S]*?^\s*maxconn\s+(\d+)/m.exec(cfg);
    if (m && Number(m[1]) < riders) {
      warnings.push(`HAProxy's maxconn ${m[1]} (services/deploy/haproxy.cfg) admits fewer connections than the `
        + `${riders} riders: the others wait at the proxy and count as never placed`);
    }
  } catch { /* no config: nothing to say */ }
  try {
    const m = /^Max open files\s+\S+\s+(\d+)/m.exec(fs.readFileSync('/proc/self/limits', 'utf8'));
    if (m && 2 * riders + 100 > Number(m[1])) {
      warnings.push(`this machine lets one process open ${m[1]} files; HAProxy needs about ${2 * riders + 100} `
        + `for ${riders} riders`);
    }
  } catch { /* not Linux */ }
  return warnings;
}

/** The goals a run missed, each as a line saying what was wanted and what was measured. */
function missedGoals(r) {
  const missed = [];
  const where = `${r.scenario}, ${r.nodes} node(s)`;
  if (!r.placedAll || r.unplaced !== 0) missed.push(`${where}: every rider placed; ${r.unplaced} never were`);
  if (r.scenario === 'load') {
    if (!(r.p99 < RELAY_P99_GOAL_MS)) missed.push(`${where}: relay p99 < ${RELAY_P99_GOAL_MS} ms; measured ${r.p99} ms`);
    if (r.lost !== 0) missed.push(`${where}: nothing lost; ${r.lost} lost`);
  } else {
    if (r.backAfter === null || !(r.backAfter <= RECOVERY_GOAL_S)) {
      missed.push(`${where}: riders back within ${RECOVERY_GOAL_S} s of the fault; `
        + `${r.backAfter === Infinity ? 'still losing at the ride\'s end' : `measured ${r.backAfter} s`}`);
    }
    if (r.lostAfter !== 0) missed.push(`${where}: nothing lost after recovery; ${r.lostAfter} lost`);
  }
  return missed;
}

async function main() {
  const o = parseArgs(process.argv.slice(2));
  if (!fs.existsSync(o.bots)) throw new Error(`${o.bots} is missing: ./run build first`);
  const warnings = capacityWarnings(o);
  for (const w of warnings) process.stderr.write(`!!! ${w}\n`);
  const results = [];
  for (const n of o.nodes) {
    for (const s of o.scenarios) {
      process.stderr.write(`cluster of ${n} node(s), ${SCENARIOS[s].what}${SCENARIOS[s].fault ? ` at ${o.faultAt} s` : ''}: `
        + `${o.riders} free riders + ${o.pkRooms} head-to-head rooms of 5, ${o.seconds} s\n`);
      const r = await measure(n, s, o);
      for (const l of r.detail) process.stderr.write(`  ${l}\n`);
      results.push(r);
    }
  }
  const row = (cells) => `| ${cells.join(' | ')} |`;
  console.log(`load: ${o.riders} free riders in rooms of 50 + ${o.pkRooms} head-to-head rooms of 5, ${o.seconds} s, `
    + `faults at ${o.faultAt} s, ${os.cpus().length} cores, bots on ${o.botThreads} threads`);
  console.log(row(['nodes', 'scenario', 'riders', 'relay p50 ms', 'relay p99 ms', 'max ms', 'lost',
    'back after s', 'lost after recovery', 'reconnects', 'all placed', 'node cores busy', 'riders per node core',
    'redis cores', 'haproxy cores', 'bots cores', 'node loop delay p99 / max ms', 'machine load before / after']));
  console.log(row(Array(18).fill('---')));
  for (const r of results) {
    console.log(row([r.nodes, r.scenario, r.riders, r.p50, r.p99, r.max, r.lost, r.backAfter === Infinity ? 'never' : r.backAfter ?? '-',
      r.lostAfter ?? '-', r.reconnects, r.placedAll ? 'yes' : `no (${r.unplaced})`, r.busy.nodes.toFixed(2),
      Math.round(r.riders / Math.max(r.busy.nodes, 0.01)), r.busy.redis.toFixed(2), r.busy.haproxy.toFixed(2),
      r.busy.bots.toFixed(2), `${r.loopP99} / ${r.loopMax}`, `${r.loadBefore.toFixed(1)} / ${r.loadAfter.toFixed(1)}`]));
  }
  for (const w of warnings) console.log(`!!! ${w}`);
  const missed = results.flatMap(missedGoals);
  if (missed.length) {
    console.log(`\n!!! ${missed.length} GOAL(S) MISSED !!!`);
    for (const m of missed) console.log(`!!! MISSED goal: ${m}`);
    process.exitCode = 1;
  } else {
    console.log('\nevery goal met');
  }
}

if (require.main === module) {
  main().catch((err) => {
    process.stderr.write(`${err.stack || err}\n`);
    process.exit(1);
  });
}

module.exports = { parseArgs, missedGoals, readBots, capacityWarnings };
