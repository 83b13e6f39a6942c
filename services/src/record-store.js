'use strict';
// Which store keeps the sport records: the embedded SQLite file by default, PostgreSQL when a database address
// is given (several nodes then list the same records).
const { openStorage } = require('./storage');
const { openPostgresStorage, isPostgresUrl, describeDatabase } = require('./storage-postgres');

/** Resolves to a store with saveRecord, listRecords, ping and close (each may return a promise). */
async function openRecordStore({ dataDir, database, log }) {
  if (database === undefined || database === null) return openStorage(dataDir);
  if (!isPostgresUrl(database)) throw new Error('the database address must start with postgres:// or postgresql://');
  const store = await openPostgresStorage(database, { log });
  log(`records in ${describeDatabase(database)}`);
  return store;
}

module.exports = { openRecordStore };
