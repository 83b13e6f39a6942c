'use strict';
// A whole cluster on this machine: its own Redis and PostgreSQL servers (data under one folder), N room-server
// nodes sharing them, and HAProxy in front on one port. For `./run cluster`, the cluster tests and the load
// figures.
const fs = require('node:fs');
const path = require('node:path');
const { freePort, startLogged, lineMatching, stopChild } = require('./processes');
const { startRedis, markClosing } = require('./redis');
const { startPostgres } = require('./postgres');
const { startHaproxy } = require('./haproxy');
const { silentLogger } = require('../logger');

const SERVER_JS = path.join(__dirname, '..', '..', 'bin', 'server.js');

/**
 * Start the cluster. Options: port (the front port; 0 picks one), nodes, dataDir, nodeArgs (extra options for
 * every node), nodeExecArgv (options for the Node runtime of every node, e.g. to profile it), log. Resolves to { port, url, nodes: [{ index, name, pid, port, child, kill() }], stop() }.
 */
async function startCluster({
  port = 0, nodes: count = 3, dataDir, nodeArgs = [], nodeExecArgv = [], log = silentLogger(),
}) {
  if (!(Number.isInteger(count) && count >= 1 && count <= 64)) throw new Error('nodes must be 1 to 64');
  const root = path.resolve(dataDir);
  const logDir = path.join(root, 'logs');
  fs.mkdirSync(logDir, { recursive: true });
  const started = [];
  const stopAll = async () => {
    for (const s of started.reverse()) {
      try {
        await s.stop();
      } catch (err) {
        log.error({ err }, `stopping ${s.name} failed`);
      }
    }
    started.length = 0;
  };

  try {
    const frontPort = port || (await freePort());
    const redisAt = { dir: path.join(root, 'redis'), port: await freePort(), logDir };
    let redis = await startRedis(redisAt);
    started.push({ name: 'redis', stop: () => redis.stop() });
    const pgAt = { dir: path.join(root, 'postgres'), port: await freePort(), logDir };
    let pg = await startPostgres(pgAt);
    started.push({ name: 'postgres', stop: () => pg.stop() });

    const nodes = await Promise.all([...Array(count).keys()].map(async (i) => {
      const index = i + 1;
      const name = `node${index}`;
      const args = [...nodeExecArgv, SERVER_JS, '--port', '0', '--host', '127.0.0.1', '--data', path.join(root, name),
        '--redis', redis.url, '--node-id', name, '--public-url', `http://127.0.0.1:${frontPort}`,
        '--trusted-proxy', '127.0.0.1', ...nodeArgs];
      const child = startLogged(process.execPath, args, {
        logFile: path.join(logDir, `${name}.log`),
        pipeStdout: true,
        env: { ...process.env, RIDE_DATABASE_URL: pg.url },
      });
      const m = await lineMatching(child, /^listening http:\/\/127\.0\.0\.1:(\d+)$/, 30000)
        .catch((err) => { throw new Error(`${name}: ${err.message} (see ${path.join(logDir, `${name}.log`)})`); });
      return {
        index, name, pid: child.pid, port: Number(m[1]), child,
        stop: () => stopChild(child, 'SIGTERM', 6000),
        kill: () => stopChild(child, 'SIGKILL', 1000),
      };
    }));
    // All at once: a rider of a node stopped first would come back through one stopped next.
    started.push({ name: 'the nodes', stop: () => Promise.all(nodes.map((n) => n.stop())) });

    const proxy = await startHaproxy({ dir: path.join(root, 'haproxy'), port: frontPort, nodes, logDir });
    // Things stop in reverse: the nodes before the proxy, so that their "raceWillClose" still reaches the riders;
    // and first of all, the nodes learn that the rooms close with them, instead of leaving them to one another.
    started.splice(started.length - 1, 0, { name: 'haproxy', stop: proxy.stop });
    started.push({ name: 'the closing mark', stop: () => markClosing(redis.port) });

    return {
      port: frontPort,
      url: `http://127.0.0.1:${frontPort}`,
      redisUrl: redis.url,
      databaseUrl: pg.url,
      logDir,
      nodes,
      children: { redis: redis.child, postgres: pg.child, haproxy: proxy.child },
      stop: stopAll,
      /** Stop Redis (its state is gone: it keeps nothing on disk), and start it again on the same port. */
      stopRedis: () => redis.stop(),
      async startRedis() {
        redis = await startRedis(redisAt);
      },
      /** Stop PostgreSQL (its data stays), and start it again on the same port. */
      stopDatabase: () => pg.stop(),
      async startDatabase() {
        pg = await startPostgres(pgAt);
      },
    };
  } catch (err) {
    await stopAll();
    throw err;
  }
}

module.exports = { startCluster };
