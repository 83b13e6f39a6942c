'use strict';
// bin/server.js as its own process, as an operator runs it: its "listening" line, its log lines (JSON on stderr)
// and its end.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');

const SERVER = path.join(__dirname, '..', '..', 'bin', 'server.js');

/** Start bin/server.js on a free port with `args`; resolves to { url, child, stderr(), logLines(), stop() }. */
async function startServerProcess(args = [], { env } = {}) {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ride-backend-proc-'));
  const child = spawn(process.execPath, [SERVER, '--port', '0', '--data', dataDir, ...args],
    { stdio: ['ignore', 'pipe', 'pipe'], env: env || process.env });
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { err += d; });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  const url = await new Promise((resolve, reject) => {
    const t = setTimeout(() => reject(new Error(`no listening line: ${out}\n${err}`)), 15000);
    const look = () => {
      const m = /^listening (http:\/\/127\.0\.0\.1:\d+)\n/.exec(out);
      if (m) {
        clearTimeout(t);
        child.stdout.off('data', look);
        resolve(m[1]);
      }
    };
    child.stdout.on('data', look);
    child.once('exit', () => reject(new Error(`exited before listening: ${err}`)));
  }).catch((e) => {
    child.kill('SIGKILL');
    fs.rmSync(dataDir, { recursive: true, force: true });
    throw e;
  });
  return {
    url,
    child,
    exited,
    stdout: () => out,
    stderr: () => err,
    /** Every line on stderr so far, each parsed (a line that is no JSON throws). */
    logLines: () => err.split('\n').filter(Boolean).map((l) => {
      try {
        return JSON.parse(l);
      } catch {
        throw new Error(`not a JSON log line: ${l}`);
      }
    }),
    /** SIGTERM, then the exit; SIGKILL if it takes longer than `ms`. */
    async stop(ms = 8000) {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), ms);
      const result = await exited;
      clearTimeout(timer);
      fs.rmSync(dataDir, { recursive: true, force: true });
      return result;
    },
  };
}

module.exports = { startServerProcess };
