// The deployment file the local account service writes is one the interface's build reads, and
// the build refuses a secret key where the public client key belongs.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { readDeployConfig } from '../../scripts/deploy.mjs';
import { accountServiceProgram, startAccountService } from '../support/account-service.mjs';

const dir = await mkdtemp(join(tmpdir(), 'quorvel-deploy-'));
after(() => rm(dir, { recursive: true, force: true }));

test('a development build reads the service\'s deployment file', { skip: !accountServiceProgram }, async () => {
  const service = await startAccountService();
  try {
    const config = readDeployConfig(service.deployFile);
    assert.equal(config.accountOrigin, service.origin);
    assert.equal(config.accountPublicKey, service.publicKey);
    assert.equal(config.accountPublicKey.length, 46);
    assert.equal(config.accountFunction, 'account-actions');
    assert.equal(config.releaseMirrorOrigin, service.origin);
    const secret = (await readFile(join(service.dataDir, 'signing-secret'), 'utf8')).trim();
    assert.ok(!(await readFile(service.deployFile, 'utf8')).includes(secret));
  } finally {
    await service.stop();
  }
});

test('a secret key in the public key\'s place stops the build', async () => {
  const base = JSON.parse(await readFile(new URL('../../../deploy/quorvel.json', import.meta.url), 'utf8'));
  const payload = (role) => Buffer.from(JSON.stringify({ iss: 'conta', role })).toString('base64url');
  const cases = [
    ['the service\'s secret key', 'sb_secret_N7UND0UgjKTVK-Uodkm0Hg_xSvEMPvz', false],
    ['a token of the privileged role', `eyJhbGciOiJIUzI1NiJ9.${payload('service_role')}.c2ln`, false],
    ['a publishable key', 'sb_publishable_BY4aBFBjOtATFO0UTYB7soXGYnDFXXm', true],
    ['an anonymous token', `eyJhbGciOiJIUzI1NiJ9.${payload('anon')}.c2ln`, true],
  ];
  for (const [name, key, accepted] of cases) {
    const file = join(dir, 'deploy.json');
    await writeFile(file, JSON.stringify({ ...base, accountService: { ...base.accountService, publicKey: key } }));
    if (accepted) assert.equal(readDeployConfig(file).accountPublicKey, key, name);
    else assert.throws(() => readDeployConfig(file), /never a secret key/, name);
  }
});
