// The processes, startup, cleanup and Ping Boost pages on the real application (quorvel-dev serve
// on the default simulated PC) in Debian's headless Chromium, with the PC looked at afterwards.
// Without QUORVEL_DEV (ctest sets it) the tests are skipped.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir } from 'node:fs/promises';
import { machineFile, shoot } from '../support/screens.mjs';
import { dev, regValue, startServe } from '../support/serve.mjs';

let app;

before(async () => {
  if (!dev) return;
  app = await startServe();
});

after(async () => {
  await app?.close();
});

/** The ids of the simulated PC's running processes. */
const runningPids = () =>
  new Set(
    app
      .tool('process')
      .split('\n')
      .slice(1)
      .map((line) => Number(line.trim().split(/\s+/)[0]))
      .filter((pid) => pid > 0),
  );

/** The priority class of a process of the simulated PC, as `quorvel-dev process` lists it. */
const priorityOf = (pid) =>
  app
    .tool('process')
    .split('\n')
    .find((line) => Number(line.trim().split(/\s+/)[0]) === pid)
    ?.match(/\s(idle|below_normal|normal|above_normal|high|realtime)\s/)?.[1];

/** Both themes, in the window size of the application (below the 1150 px breakpoint). */
async function bothThemes(hash, ready, name) {
  for (const theme of ['dark', 'light']) {
    const { page, problems, violations } = await app.open({ hash, theme });
    try {
      await ready(page);
      await shoot(page, `serve-${name}-${theme}`);
      assert.deepEqual(await violations(), []);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  }
}

test('processes: a program ends on the PC and leaves the list; a priority changes on the PC', { skip: !dev }, async () => {
  await bothThemes('#processes', (page) => page.getByText('chrome.exe').waitFor(), 'processes');
  const { page, problems } = await app.open({ hash: '#processes' });
  try {
    const spotify = page.getByRole('row').filter({ hasText: 'Spotify.exe' });
    await spotify.waitFor();
    assert.match(await spotify.textContent(), /Spotify\.exe ×3/);
    const pids = [10240, 10288, 10332];
    assert.ok(pids.every((pid) => runningPids().has(pid)), 'Spotify runs on the PC');

    await spotify.getByRole('button', { name: 'Finalizar' }).click();
    const dialog = page.getByRole('dialog');
    assert.match(await dialog.textContent(), /Finalizar Spotify\.exe\?3 processos com esse nome serão fechados/);
    await dialog.getByRole('button', { name: 'Finalizar' }).click();
    await page.getByText(/^Spotify\.exe finalizado\. \d+(,\d)? MB de memória liberados\.$/).waitFor();
    await spotify.waitFor({ state: 'detached' });
    const running = runningPids();
    assert.deepEqual(pids.filter((pid) => running.has(pid)), [], 'no Spotify process runs any more');

    // Discord's priority, chosen in the page, is its processes' priority class on the PC.
    await page.getByRole('combobox', { name: 'Prioridade de Discord.exe' }).selectOption('above_normal');
    await page.getByText('Discord.exe: prioridade acima do normal.').waitFor();
    assert.equal(priorityOf(5664), 'above_normal');

    // Windows' own processes are listed only on demand, and never with an end button.
    await page.getByRole('checkbox', { name: 'Mostrar processos do sistema' }).check();
    const svchost = page.getByRole('row').filter({ hasText: 'svchost.exe' });
    await svchost.waitFor();
    assert.equal(await svchost.getByRole('button', { name: 'Finalizar' }).count(), 0);
    await page.getByPlaceholder('Buscar processo…').fill('  SVC ');
    assert.equal(await page.locator('.process-table tbody tr').count(), 1);
    await shoot(page, 'serve-processes-search');
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

/**
 * Labels of the priority column that do not fit: each option of every menu (any of them may be
 * the one shown) measured in the menu's own font against the room inside its padding, and each
 * protected row's plain label against its cell.
 */
const cutPriorityLabels = (page) =>
  page.evaluate(() => {
    const canvas = document.createElement('canvas').getContext('2d');
    const cut = new Set();
    for (const select of document.querySelectorAll('.process-table .col-prio select')) {
      const style = getComputedStyle(select);
      canvas.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
      const room = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      for (const option of select.options) {
        const needs = canvas.measureText(option.text).width;
        if (!option.hidden && needs > room) cut.add(`${option.text}: ${needs.toFixed(1)} px in ${room} px`);
      }
    }
    for (const label of document.querySelectorAll('.process-table .col-prio > span')) {
      if (label.scrollWidth > label.clientWidth) cut.add(`${label.textContent}: ${label.scrollWidth} px in ${label.clientWidth} px`);
    }
    return [...cut];
  });

test('processes: every priority label is whole at every size the window allows', { skip: !dev }, async () => {
  for (const [width, height] of [[960, 640], [1080, 700], [1150, 760], [1151, 760], [1360, 900]]) {
    const { page, problems } = await app.open({ hash: '#processes', width, height });
    try {
      await page.getByText('chrome.exe').waitFor();
      await page.getByRole('checkbox', { name: 'Mostrar processos do sistema' }).check();
      await page.getByRole('row').filter({ hasText: 'svchost.exe' }).waitFor();
      await page.evaluate(() => document.fonts.ready);
      assert.deepEqual(await cutPriorityLabels(page), [], `at ${width} x ${height}`);
      if (width === 1080) await shoot(page, 'serve-processes-priorities');
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  }
});

test('startup: switching an entry off writes its approval value in the PC\'s registry', { skip: !dev }, async () => {
  await bothThemes('#startup', (page) => page.getByText('Battle.net').first().waitFor(), 'startup');
  const { page, problems } = await app.open({ hash: '#startup' });
  const approved = (hive, name) =>
    regValue(app.tool, `${hive}\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run`, name);
  try {
    const discord = page.getByRole('switch', { name: 'Iniciar Discord com o Windows' });
    await discord.waitFor();
    assert.match(await page.locator('.banner').textContent(), /^9 de 13 programas ativados\./);
    assert.equal(approved('HKCU', 'Discord'), null, 'Discord has no approval value yet');

    await discord.click();
    await page.getByText('Discord não vai mais abrir sozinho ao ligar o PC.').waitFor();
    assert.equal(await discord.getAttribute('aria-checked'), 'false');
    const off = approved('HKCU', 'Discord');
    assert.equal(off.type, 'binary');
    assert.equal(off.data.length, 12);
    assert.equal(off.data[0], 3, 'state 3: disabled');

    // An entry of every user's: the elevated instance (accepted on this PC) writes it.
    const riot = page.getByRole('switch', { name: 'Iniciar Riot Vanguard com o Windows' });
    await riot.click();
    await page.getByText('Riot Vanguard não vai mais abrir sozinho ao ligar o PC.').waitFor({ timeout: 30_000 });
    assert.equal(approved('HKLM', 'Riot Vanguard').data[0], 3);

    await discord.click();
    await page.getByText('Discord vai abrir junto com o Windows.').waitFor();
    assert.deepEqual(approved('HKCU', 'Discord').data, [2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
    assert.match(await page.locator('.banner').textContent(), /^8 de 13 programas ativados\./);
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

test('cleanup: the chosen categories are deleted from the PC\'s disk', { skip: !dev }, async () => {
  await bothThemes('#cleanup', (page) => page.getByText('Despejos de falhas').waitFor(), 'cleanup');
  const { page, problems } = await app.open({ hash: '#cleanup' });
  const dumps = app.tool('machine', 'path', 'C:\\Users\\Jogador\\AppData\\Local\\CrashDumps').trim();
  try {
    await page.getByText('Despejos de falhas').waitFor();
    assert.equal((await readdir(dumps)).length, 2, 'two crash dumps on the PC');
    // Only the crash dumps: the FiveM caches and the rest are left alone.
    for (const name of ['Arquivos temporários', 'Relatórios de erro do Windows', 'Cache do FiveM', 'Cache de servidores do FiveM']) {
      await page.getByRole('checkbox', { name }).uncheck();
    }
    assert.equal(await page.locator('.cleanup-size').textContent(), '345 MB');
    await page.getByRole('button', { name: 'Limpar agora' }).click();
    const dialog = page.getByRole('dialog');
    assert.match(await dialog.textContent(), /^Apagar 345 MB\?/);
    await dialog.getByRole('button', { name: 'Limpar' }).click();
    await page.locator('.banner').getByText('345 MB liberados.').waitFor();
    assert.equal(await page.locator('.banner').textContent(), '345 MB liberados. 2 arquivos apagados.');
    assert.deepEqual(await readdir(dumps), [], 'the crash dumps are gone');
    // The new scan finds the category empty and preselects the others again.
    const empty = page.getByRole('checkbox', { name: 'Despejos de falhas' });
    await page.locator('label', { has: empty }).getByText('nada para limpar').waitFor();
    assert.equal(await empty.isDisabled(), true);
    await shoot(page, 'serve-cleanup-done');
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

// The PC never tuned: its router's DNS is clearly slower than the public resolvers.
test('Ping Boost: the ping and DNS tests, and a DNS switch and its undo on the PC', { skip: !dev }, async () => {
  const pc = await startServe({ machine: machineFile('desktop-problems.json') });
  const { page, problems, violations } = await pc.open({ hash: '#ping' });
  // The DNS servers set by hand on the Ethernet adapter, as Windows keeps them (empty: automatic).
  const ethernet = 'HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\{8C2E6A14-3F9B-4D71-B5E8-0A6C2D9F4B37}';
  const nameServer = () => regValue(pc.tool, ethernet, 'NameServer')?.data ?? '';
  try {
    await page.getByText('Ethernet · link de 100 Mbps com o roteador').waitFor();
    assert.match(await page.locator('.option-row').last().textContent(), /O Windows está enviando atualizações/);

    await page.getByRole('button', { name: 'Testar agora' }).click();
    await page.locator('.ping-verdict').waitFor({ timeout: 40_000 });
    const rows = await page.locator('.ping-table tbody tr').evaluateAll((trs) =>
      trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent)),
    );
    assert.deepEqual(
      rows.map((r) => r[0]),
      [
        'Seu roteadorDo PC até o roteador (Wi-Fi ou cabo)',
        'São Paulo (referência)AWS São Paulo. Apex fica aqui; VALORANT, LoL, R6 e CoD também jogam em SP, mas não deixam medir direto',
        'Valve São PauloServidores do CS2 e do Dota 2',
        'Epic São PauloServidores do Fortnite',
      ],
    );
    for (const row of rows) assert.match(row[1], /^\d+ ms$/, `a ping for ${row[0]}`);
    assert.match(
      await page.locator('.ping-verdict').textContent(),
      /^(Conexão boa para jogar|O problema está dentro de casa|O problema parece estar na operadora)\. /,
    );
    await shoot(page, 'serve-ping-results');

    await page.getByRole('button', { name: 'Testar DNS' }).click();
    await page.locator('.dns-chip').first().waitFor({ timeout: 30_000 });
    const chips = await page.locator('.dns-chip').allTextContents();
    assert.deepEqual(
      chips.map((c) => c.replace(/ [\d,]+ ms$/, '')),
      ['Atual (do roteador)', 'Cloudflare', 'Google', 'Quad9'],
    );
    const use = page.getByRole('button', { name: /^Usar / });
    await use.waitFor();
    const label = (await use.textContent()).slice('Usar '.length);
    const servers = { Cloudflare: '1.1.1.1,1.0.0.1', Google: '8.8.8.8,8.8.4.4', Quad9: '9.9.9.9,149.112.112.112' }[label];
    assert.ok(servers, `a public resolver is offered: ${label}`);
    await shoot(page, 'serve-ping-dns');

    await use.click();
    await page.getByText(`DNS trocado para ${label}. Dá para voltar ao anterior aqui mesmo.`).waitFor({ timeout: 30_000 });
    assert.equal(nameServer(), servers);
    await page.getByText(/^Agora: [\d., ]+ · trocado pelo Quorvel$/).waitFor();

    await page.getByRole('button', { name: 'Voltar ao DNS anterior' }).click();
    await page.getByText('O DNS voltou ao que era antes.').waitFor({ timeout: 30_000 });
    assert.equal(nameServer(), '');
    await page.getByText('Agora: automático (do roteador)').waitFor();
    assert.deepEqual(await violations(), []);
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
    await pc.close();
  }
  await bothThemes('#ping', (p) => p.getByText('Cabo de rede').waitFor(), 'ping');
});
