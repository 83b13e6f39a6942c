'use strict';
// A Redis server of the local cluster, from services/deploy/redis.conf, with its files in a folder of its own.
const fs = require('node:fs');
const path = require('node:path');
const Redis = require('ioredis');
const { startLogged, waitFor, stopChild } = require('./processes');
const { clusterClosingKey } = require('../redis-link');

const DEPLOY_CONF = path.join(__dirname, '..', '..', 'deploy', 'redis.conf');

async function ping(port) {
  const c = new Redis({ port, host: '127.0.0.1', lazyConnect: true, maxRetriesPerRequest: 0, retryStrategy: () => null });
  c.on('error', () => {});
  try {
    await c.connect();
    return (await c.ping()) === 'PONG';
  } finally {
    c.disconnect();
  }
}

/** Tell the nodes that the whole cluster stops: their rooms close with them. */
async function markClosing(port) {
  const c = new Redis({ port, host: '127.0.0.1', lazyConnect: true, maxRetriesPerRequest: 0, retryStrategy: () => null });
  c.on('error', () => {});
  try {
    await c.connect();
    await c.set(clusterClosingKey(), '1', 'PX', 120000);
  } finally {
    c.disconnect();
  }
}

async function startRedis({ dir, port, logDir }) {
  fs.mkdirSync(dir, { recursive: true });
  const conf = path.join(dir, 'redis.conf');
  fs.writeFileSync(conf, `include ${DEPLOY_CONF}\nport ${port}\nbind 127.0.0.1\ndir ${dir}\n`);
  const child = startLogged('redis-server', [conf], { logFile: path.join(logDir, 'redis.log') });
  await waitFor(() => ping(port), { what: 'redis-server', child, timeoutMs: 10000 });
  return {
    child,
    port,
    url: `redis://127.0.0.1:${port}`,
    stop: () => stopChild(child, 'SIGTERM', 5000),
  };
}

module.exports = { startRedis, markClosing };
