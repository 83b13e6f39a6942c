'use strict';
// A PostgreSQL 15 server of the local cluster with its data in a folder of its own. Its superuser "ride" has a
// random password made at the first start and kept beside the data (mode 0600); nodes get the address through
// their environment, never on a command line.
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Client } = require('pg');
const { startLogged, runToEnd, waitFor, stopChild } = require('./processes');

const BIN = process.env.RIDE_PG_BIN || '/usr/lib/postgresql/15/bin';
const DATABASE = 'ride';
const SUPERUSER = 'ride';

/** PostgreSQL refuses to run as root: then it runs as the system's "postgres" user. */
function serverUser() {
  if (process.getuid && process.getuid() !== 0) return {};
  const line = fs.readFileSync('/etc/passwd', 'utf8').split('\n').find((l) => l.startsWith('postgres:'));
  if (!line) throw new Error('running as root, but there is no "postgres" user to run PostgreSQL as');
  const [, , uid, gid] = line.split(':');
  return { uid: Number(uid), gid: Number(gid) };
}

function own(p, user) {
  if (user.uid !== undefined) fs.chownSync(p, user.uid, user.gid);
}

async function initialise(dataDir, passwordFile, user) {
  const password = crypto.randomBytes(18).toString('base64url');
  fs.writeFileSync(passwordFile, `${password}\n`, { mode: 0o600 });
  // initdb reads the password from a file of its own user.
  const pw = path.join(os.tmpdir(), `ride-pg-pw-${process.pid}-${crypto.randomBytes(4).toString('hex')}`);
  fs.writeFileSync(pw, `${password}\n`, { mode: 0o600 });
  own(pw, user);
  try {
    await runToEnd(path.join(BIN, 'initdb'), ['-D', dataDir, '-U', SUPERUSER, '--pwfile', pw, '-E', 'UTF8',
      '--locale', 'C', '--auth-local', 'scram-sha-256', '--auth-host', 'scram-sha-256'], { ...user });
  } catch (err) {
    fs.rmSync(passwordFile, { force: true });
    const hint = user.uid !== undefined ? ' (the "postgres" user must be able to reach the data folder)' : '';
    throw new Error(`${err.message}${hint}`);
  } finally {
    fs.rmSync(pw, { force: true });
  }
}

async function startPostgres({ dir, port, logDir }) {
  const user = serverUser();
  const dataDir = path.join(dir, 'data');
  const socketDir = path.join(dir, 'run');
  const passwordFile = path.join(dir, 'password');
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  own(dir, user);
  fs.mkdirSync(socketDir, { recursive: true, mode: 0o700 });
  own(socketDir, user);
  if (!fs.existsSync(path.join(dataDir, 'PG_VERSION')) || !fs.existsSync(passwordFile)) {
    fs.rmSync(dataDir, { recursive: true, force: true });
    await initialise(dataDir, passwordFile, user);
  }
  const password = fs.readFileSync(passwordFile, 'utf8').trim();
  const logFile = path.join(logDir, 'postgres.log');
  fs.closeSync(fs.openSync(logFile, 'a'));
  own(logFile, user);
  const child = startLogged(path.join(BIN, 'postgres'), ['-D', dataDir, '-p', String(port), '-c', 'listen_addresses=127.0.0.1',
    '-c', `unix_socket_directories=${socketDir}`, '-c', 'max_connections=200', '-c', 'fsync=on'], { logFile, ...user });
  const url = `postgres://${SUPERUSER}:${encodeURIComponent(password)}@127.0.0.1:${port}/${DATABASE}`;
  const admin = `postgres://${SUPERUSER}:${encodeURIComponent(password)}@127.0.0.1:${port}/postgres`;
  await waitFor(async () => {
    const c = new Client({ connectionString: admin, connectionTimeoutMillis: 1000 });
    c.on('error', () => {});
    try {
      await c.connect();
      const { rowCount } = await c.query('SELECT 1 FROM pg_database WHERE datname = $1', [DATABASE]);
      if (rowCount === 0) await c.query(`CREATE DATABASE ${DATABASE}`);
      return true;
    } finally {
      await c.end().catch(() => {});
    }
  }, { what: 'postgres', child, timeoutMs: 30000, everyMs: 200 });
  return {
    child,
    url,
    // The fast shutdown: open transactions are rolled back, the server stops at once.
    stop: () => stopChild(child, 'SIGINT', 10000),
  };
}

module.exports = { startPostgres };
