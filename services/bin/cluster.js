#!/usr/bin/env node
'use strict';
// A local cluster in the foreground: Redis, PostgreSQL, N room-server nodes and HAProxy on one port.
// Prints "node <i> pid <pid> port <port>" per node, then "listening http://127.0.0.1:<port>"; SIGINT or SIGTERM
// stops everything.
const os = require('node:os');
const path = require('node:path');
const { startCluster } = require('../src/cluster');
const { readOptions, stopOnSignals } = require('../src/command-line');
const { createLogger } = require('../src/logger');

const USAGE = `usage: cluster.js --port P --nodes N --data DIR [-- NODE OPTIONS...]
  --port P      port of HAProxy in front of the nodes (websocket and plain HTTP; 0 picks a free one)
  --nodes N     room-server nodes (1 to 64, default 3)
  --data DIR    folder of the Redis, PostgreSQL and node files and the logs (default ~/.local/share/ride-cluster)
  -- ...        options given to every node, e.g. -- --max-connections-per-address 5000`;

function parse(argv) {
  const opts = { port: 8080, nodes: 3, dataDir: path.join(os.homedir(), '.local', 'share', 'ride-cluster'), nodeArgs: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--') {
      opts.nodeArgs = argv.slice(i + 1);
      break;
    } else if (a === '--port') {
      const v = value();
      if (!/^\d{1,5}$/.test(v) || Number(v) > 65535) throw new Error(`bad port: ${v}`);
      opts.port = Number(v);
    } else if (a === '--nodes') {
      const v = value();
      if (!/^\d{1,2}$/.test(v) || Number(v) < 1 || Number(v) > 64) throw new Error(`bad node count: ${v}`);
      opts.nodes = Number(v);
    } else if (a === '--data') {
      const v = value();
      if (!v) throw new Error('bad data folder');
      opts.dataDir = path.resolve(v);
    } else if (a === '-h' || a === '--help') {
      return { help: true };
    } else {
      throw new Error(`unknown option: ${a}`);
    }
  }
  return opts;
}

async function main() {
  const opts = readOptions(parse, USAGE);
  if (!opts) return;
  const log = createLogger({ base: { name: 'cluster' } });
  let cluster = null;
  const stopping = stopOnSignals((signal) => {
    log.info({ signal }, 'stopping');
    // A signal during the start: the start stops what it made once it is done (below).
    if (!cluster) return;
    cluster.stop().then(() => process.exit(0), (err) => {
      log.error({ err }, 'stop failed');
      process.exit(1);
    });
  });
  try {
    cluster = await startCluster({ ...opts, log });
  } catch (err) {
    log.fatal({ err }, 'cannot start');
    process.exit(1);
  }
  if (stopping()) {
    await cluster.stop();
    process.exit(0);
  }
  for (const n of cluster.nodes) {
    process.stdout.write(`node ${n.index} pid ${n.pid} port ${n.port}\n`);
    n.child.exited.then(({ code, signal }) => {
      if (!stopping()) log.error({ node: n.name, pid: n.pid, code, signal }, 'node ended; the others go on');
    });
  }
  for (const [name, child] of Object.entries(cluster.children)) {
    child.exited.then(({ code, signal }) => {
      if (!stopping()) log.error({ process: name, code, signal, logDir: cluster.logDir }, 'ended');
    });
  }
  process.stdout.write(`listening ${cluster.url}\n`);
  log.info({ logDir: cluster.logDir }, 'started');
}

main();
