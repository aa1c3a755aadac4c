// The BIOS and overclock advisors on the real application (quorvel-dev serve) on three simulated
// PCs with different hardware, in Debian's headless Chromium; on the default PC after a measured
// game session, with the bottleneck banner. Without QUORVEL_DEV (ctest sets it) they are skipped.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { machineFile, shoot } from '../support/screens.mjs';
import { dev, startServe } from '../support/serve.mjs';

const texts = (page, selector) => page.locator(selector).allTextContents();

/** Opens both advisors in both themes; answers what each showed, from the dark pass. */
async function visit(app, machine) {
  const seen = {};
  for (const theme of ['dark', 'light']) {
    for (const [hash, heading] of [
      ['#bios', 'BIOS'],
      ['#overclock', 'Overclock'],
    ]) {
      const { page, problems, violations } = await app.open({ hash, theme });
      try {
        await page.getByRole('heading', { level: 1, name: heading }).waitFor();
        await page.locator('.hw-card').waitFor();
        if (theme === 'dark') {
          seen[heading] = {
            cells: await texts(page, '.hw-cell'),
            titles: await texts(page, '.advisor-card-title'),
            banners: await texts(page, '.banner'),
            keys: await texts(page, '.bios-keys'),
            summaries: await texts(page, 'summary'),
          };
        }
        await shoot(page, `serve-${heading.toLowerCase()}-${machine}-${theme}`);
        assert.deepEqual(await violations(), []);
        assert.deepEqual(problems, []);
      } finally {
        await page.close();
      }
    }
  }
  return seen;
}

/** A game session on the PC: Counter-Strike 2 runs a few seconds with auto boost on, then ends. */
async function playOneMatch(app) {
  const { page } = await app.open();
  try {
    const token = new URL(app.url).searchParams.get('quorvel-bridge-token');
    const call = (cmd, args) =>
      page.evaluate(
        async ([c, a, t]) =>
          (
            await fetch('/bridge/request', {
              method: 'POST',
              headers: { 'Content-Type': 'application/json', 'X-Quorvel-Token': t },
              body: JSON.stringify({ kind: 'invoke', cmd: c, args: a }),
            })
          ).json(),
        [cmd, args, token],
      );
    const settings = (await call('get_settings', {})).value;
    assert.equal((await call('update_settings', { settings: { ...settings, autoBoost: true } })).ok, true);
    const pid = app.tool('process', 'start', 'cs2.exe').trim().match(/\d+/)?.[0];
    assert.ok(pid, 'the game started');
    const until = async (done, what) => {
      for (let i = 0; i < 60; i++) {
        if (await done()) return;
        await sleep(500);
      }
      assert.fail(what);
    };
    await until(async () => (await call('get_session', {})).value !== null, 'a session began');
    await sleep(8_000);
    app.tool('process', 'end', pid);
    await until(async () => (await call('list_sessions', {})).value.length > 0, 'the session ended with its summary');
    return (await call('list_sessions', {})).value;
  } finally {
    await page.close();
  }
}

test('the default PC: an MSI B550 with an RTX 3060, after a measured match', { skip: !dev }, async () => {
  const app = await startServe({ machine: machineFile('default.json') });
  try {
    const sessions = await playOneMatch(app);
    assert.ok(sessions[0].fps, 'the match has frame figures');
    const { BIOS: bios, Overclock: oc } = await visit(app, 'default');

    assert.deepEqual(bios.cells, [
      'Placa-mãeMSI MAG B550 TOMAHAWK (MS-7C91)BIOS A.D0 · 15/08/2022',
      'ProcessadorAMD Ryzen 5 5600X 6-Core Processor6 núcleos · 12 threads',
      'Memória16 GB DDR48 GB a 3200 MHz + 8 GB a 3200 MHz',
      'Placa de vídeoNVIDIA GeForce RTX 306012 GB',
    ]);
    assert.match(bios.keys[0], /^Na sua placa MSI: entrar na BIOS: a tecla Delete \(Del\) · voltar tudo ao padrão: F6 · buscar uma opção: Ctrl\+F\./);
    assert.deepEqual(bios.titles, [
      'Memória em dual channelTudo certo',
      'XMP/EXPO ligadoTudo certo',
      'Resizable BAR desligadoConferir',
      'PBO + Curve Optimizer (Ryzen)Conferir',
      'BIOS de 2022 (4 anos)Conferir',
      'Secure Boot e TPMTudo certo',
    ]);
    assert.deepEqual(bios.summaries, ['Como fazer na sua placa MSI', 'Como fazer na sua placa MSI', 'Como fazer na sua placa MSI']);
    // The measured match names its game in both banners.
    assert.equal(bios.banners.length, 1);
    assert.match(bios.banners[0], /^No Counter-Strike 2: [a-zçãéí~\d ()]+\. /);
    assert.match(oc.banners[0], /^No Counter-Strike 2: /);

    assert.deepEqual(oc.cells, [
      'Placa de vídeoNVIDIA GeForce RTX 306012 GB de memória de vídeo',
      'Estabilidade (7 dias)1 travamento(s) do driverSe você fez overclock, desfaça um passo',
      'Ganho esperado2% a 8% de FPSUndervolt: mesmo FPS, menos calor',
    ]);
    assert.deepEqual(oc.titles.slice(0, 2), [
      'Ajuste automático do NVIDIA AppOficial · recomendado',
      'Manual com o MSI AfterburnerPara quem quer ir além',
    ]);
  } finally {
    await app.close();
  }
});

test('a desktop never tuned: one module, XMP off, an old BIOS, Secure Boot off, driver resets', { skip: !dev }, async () => {
  const app = await startServe({ machine: machineFile('desktop-problems.json') });
  try {
    const { BIOS: bios, Overclock: oc } = await visit(app, 'problems');
    assert.deepEqual(bios.titles, [
      'Memória em dual channelVale mudar',
      'XMP/EXPO desligadoVale mudar',
      'Resizable BAR desligadoConferir',
      'PBO + Curve Optimizer (Ryzen)Conferir',
      'BIOS de 2019 (7 anos)Conferir',
      'Secure Boot e TPMConferir',
    ]);
    assert.deepEqual(bios.banners, [], 'no match measured: no bottleneck banner');
    assert.equal(oc.cells[1], 'Estabilidade (7 dias)6 travamento(s) do driverSe você fez overclock, desfaça um passo');

    // The memory check's text and its steps, opened.
    const { page } = await app.open({ hash: '#bios' });
    try {
      const channel = page.locator('[data-check="channel"]');
      await channel.waitFor();
      assert.match(await channel.textContent(), /Só 1 pente \(8 GB\): a memória trabalha pela metade da velocidade/);
      const xmp = page.locator('[data-check="xmp"]');
      assert.match(await xmp.textContent(), /A memória está a 2133 MHz, mas foi feita para 3200 MHz\./);
      await xmp.getByText('Como fazer na sua placa MSI').click();
      assert.equal(await xmp.locator('li').count(), 6);
      await shoot(page, 'serve-bios-problems-steps');
    } finally {
      await page.close();
    }
  } finally {
    await app.close();
  }
});

test('a 2013 office PC on a legacy BIOS: no guide, no made-up memory, a GTX card', { skip: !dev }, async () => {
  const app = await startServe({ machine: machineFile('desktop-legacy.json') });
  try {
    const { BIOS: bios, Overclock: oc } = await visit(app, 'legacy');
    assert.deepEqual(bios.keys, []);
    assert.equal(bios.cells[2], 'Memória——');
    assert.equal(bios.cells[1], 'ProcessadorIntel Core i5-34704 núcleos · 4 threads');
    assert.match(bios.banners[0], /^PC de marca: a BIOS desses aparelhos costuma ter poucas opções/);
    assert.deepEqual(bios.titles, [
      'XMP/EXPONão disponível',
      'Resizable BARNão disponível',
      'Overclock do processadorNão disponível',
      'BIOS de 2013 (13 anos)Conferir',
      'Secure Boot e TPMAtenção',
    ]);
    assert.deepEqual(bios.summaries, ['Como fazer']);
    assert.deepEqual(oc.titles[0], 'Manual com o MSI AfterburnerO caminho para a sua placa');
  } finally {
    await app.close();
  }
});
