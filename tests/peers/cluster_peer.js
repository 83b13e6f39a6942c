// A whole local cluster for the C++ tests: Redis, PostgreSQL, N nodes and HAProxy on free loopback ports.
// Prints "PORT <proxy port>" once it serves, then "node <i> pid <pid> port <port>" per node. Lines on stdin:
// "kill <i>" kills node i at once (SIGKILL). Stops everything when stdin closes.
//
//   node cluster_peer.js --data DIR [--nodes N] [-- NODE OPTIONS...]
'use strict';
const path = require('path');
const { startCluster } = require(path.join(__dirname, '..', '..', 'services', 'src', 'cluster'));

const args = process.argv.slice(2);
const dash = args.indexOf('--');
const own = dash >= 0 ? args.slice(0, dash) : args;
const nodeArgs = dash >= 0 ? args.slice(dash + 1) : [];
const opt = (name, fallback) => (own.includes(name) ? own[own.indexOf(name) + 1] : fallback);

(async () => {
  const cluster = await startCluster({ nodes: Number(opt('--nodes', '2')), dataDir: opt('--data'), nodeArgs });
  let stopping = false;
  const stop = () => {
    if (stopping) return;
    stopping = true;
    cluster.stop().finally(() => process.exit(0));
  };
  process.stdout.write(`PORT ${cluster.port}\n`);
  for (const n of cluster.nodes) process.stdout.write(`node ${n.index} pid ${n.pid} port ${n.port}\n`);
  let pending = '';
  process.stdin.on('data', (chunk) => {
    pending += chunk;
    let nl;
    while ((nl = pending.indexOf('\n')) >= 0) {
      const m = /^kill (\d+)$/.exec(pending.slice(0, nl));
      pending = pending.slice(nl + 1);
      const node = m && cluster.nodes[Number(m[1]) - 1];
      if (node) node.kill().then(() => process.stdout.write(`killed ${node.index}\n`));
    }
  });
  process.stdin.on('end', stop);
  process.on('SIGTERM', stop);
  process.stdin.resume();
})().catch((err) => {
  process.stderr.write(`cluster_peer: ${err.stack || err}\n`);
  process.exit(1);
});
