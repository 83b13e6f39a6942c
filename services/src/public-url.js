'use strict';
// The address clients reach the service under: pace riders' avatar addresses are built from it, never from a
// client's Host header, since every module of a room fetches them.

function formatHost(host) {
  return host.includes(':') ? `[${host}]` : host;
}

/**
 * The public base address in the form the pictures are served under: http or https, no credentials, query or
 * fragment, no trailing slash. Throws on anything else.
 */
function normalizePublicUrl(text) {
  let u;
  try {
    u = new URL(text);
  } catch {
    throw new Error(`bad public URL: ${text}`);
  }
  if (!['http:', 'https:'].includes(u.protocol) || u.username || u.password || u.search || u.hash) {
    throw new Error(`bad public URL: ${text}`);
  }
  return `${u.origin}${u.pathname.replace(/\/+$/, '')}`;
}

/** Without a configured public address: the listening address, a wildcard one read as loopback. */
function defaultPublicUrl(host, port) {
  const reachable = host === '0.0.0.0' ? '127.0.0.1' : host === '::' ? '::1' : host;
  return `http://${formatHost(reachable)}:${port}`;
}

module.exports = { normalizePublicUrl, defaultPublicUrl, formatHost };
