'use strict';
// The link of one node to the Redis server that the nodes of a cluster share: a command client, a subscriber
// for the Socket.IO adapter, and the adapter itself, so that events to a room reach members on every node.
const Redis = require('ioredis');
const { createNodeRegistry, createRecoveringAdapter } = require('./rooms/cluster-nodes');

/** Set by whoever stops the whole cluster, before it stops the nodes. */
const clusterClosingKey = (keyPrefix = 'ride') => `${keyPrefix}:cluster:closing`;

/** The address without its password, for log lines. */
function describeRedis(url) {
  try {
    const u = new URL(url);
    return `${u.protocol}//${u.host}${u.pathname === '/' ? '' : u.pathname}`;
  } catch {
    return '(unparsable Redis address)';
  }
}

/** Resolves once both clients are connected; rejects (with both closed) when Redis cannot be reached. */
async function connectRedis(url, { log, nodeId, keyPrefix = 'ride', graceMs }) {
  const where = describeRedis(url);
  const options = {
    lazyConnect: true,
    connectionName: nodeId,
    connectTimeout: 3000,
    // Commands wait while the link is down, but not forever: a room event must not hang behind a dead server.
    maxRetriesPerRequest: 3,
    retryStrategy: (attempt) => Math.min(100 * attempt, 2000),
  };
  const pub = new Redis(url, options);
  const sub = pub.duplicate();
  // ioredis repeats the same error on every retry: log each kind once until the link is back.
  let lastError = null;
  for (const [name, client] of [['commands', pub], ['subscriber', sub]]) {
    client.on('error', (err) => {
      const text = `${name}: ${err.message}`;
      if (text !== lastError) log.error({ redis: where, client: name, err }, 'redis link failed');
      lastError = text;
    });
    client.on('ready', () => {
      if (lastError) log.info({ redis: where, client: name }, 'redis link works again');
      lastError = null;
    });
  }
  try {
    await Promise.all([pub.connect(), sub.connect()]);
  } catch (err) {
    pub.disconnect();
    sub.disconnect();
    throw new Error(`redis ${where}: ${err.message}`);
  }
  const registry = createNodeRegistry({ redis: pub, prefix: keyPrefix, nodeName: nodeId, log, graceMs });
  await registry.start();
  return {
    client: pub,
    keyPrefix,
    registry,
    adapter: createRecoveringAdapter(pub, sub, { key: `${keyPrefix}-sio`, requestsTimeout: 3000 }, registry),
    ping: () => pub.ping(),
    /** Whether the whole cluster is being stopped (its rooms close), not just this node. */
    clusterClosing: async () => {
      let timer;
      const late = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error('no answer in 1 s')), 1000);
      });
      try {
        return (await Promise.race([pub.exists(clusterClosingKey(keyPrefix)), late])) === 1;
      } finally {
        clearTimeout(timer);
      }
    },
    async close() {
      await registry.close();
      await Promise.allSettled([pub.quit(), sub.quit()]);
    },
  };
}

module.exports = { connectRedis, describeRedis, clusterClosingKey };
