'use strict';
// HAProxy of the local cluster: services/deploy/haproxy.cfg with one server line per node.
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { startLogged, waitFor, stopChild } = require('./processes');

const DEPLOY_CFG = path.join(__dirname, '..', '..', 'deploy', 'haproxy.cfg');

function getStatus(port, pathName) {
  return new Promise((resolve, reject) => {
    const req = http.get({ host: '127.0.0.1', port, path: pathName, timeout: 1000 }, (res) => {
      res.resume();
      resolve(res.statusCode);
    });
    req.once('timeout', () => req.destroy(new Error('timeout')));
    req.once('error', reject);
  });
}

async function startHaproxy({ dir, port, nodes, logDir }) {
  fs.mkdirSync(dir, { recursive: true });
  const cfg = path.join(dir, 'haproxy.cfg');
  const servers = nodes.map((n) => `    server ${n.name} 127.0.0.1:${n.port} check cookie ${n.name}`).join('\n');
  fs.writeFileSync(cfg, `${fs.readFileSync(DEPLOY_CFG, 'utf8')}${servers}\n`);
  const env = { ...process.env, RIDE_FRONTEND: `127.0.0.1:${port}` };
  // -db: stay in the foreground; -W is not needed without reloads.
  const child = startLogged('haproxy', ['-db', '-f', cfg], { logFile: path.join(logDir, 'haproxy.log'), env });
  await waitFor(async () => (await getStatus(port, '/health')) === 200, { what: 'haproxy', child, timeoutMs: 10000 });
  return {
    child,
    stop: () => stopChild(child, 'SIGTERM', 3000),
  };
}

module.exports = { startHaproxy, getStatus };
