import { act, fireEvent, screen } from '@testing-library/react';
import { beforeEach, describe, expect, test } from 'vitest';
import { setBridge } from '../../lib/bridge';
import { FakeCarrier } from '../../lib/bridge/fake';
import type { DnsResult, NetStatus, PingResult, TweakStatus } from '../../lib/types';
import { deferred, report, sample, settings, systemInfo, tweak } from '../../testing/fixtures';
import { dns, netStatus, ping } from '../../testing/records';
import { renderWithProviders, toasts } from '../../testing/render';
import PingPage from './PingPage';

let fake: FakeCarrier;
let status: NetStatus;
let tweaks: TweakStatus[];
let pings: PingResult[];
let dnsResults: DnsResult[];

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  status = netStatus();
  tweaks = [];
  pings = [
    ping('router', 0.8, { label: 'Seu roteador', detail: 'Do PC até o roteador (Wi-Fi ou cabo)', jitter: 0.4 }),
    ping('saopaulo', 17.6, { label: 'São Paulo (referência)', jitter: 1.84, loss: 0 }),
    ping('valve', 50, { label: 'Valve São Paulo', jitter: 6, loss: 2.4 }),
  ];
  dnsResults = [dns('current', 40), dns('cloudflare', 24), dns('google', 30), dns('quad9', 33)];
  fake
    .handle('get_system_info', () => systemInfo())
    .handle('get_metrics', () => sample())
    .handle('list_tweaks', () => tweaks)
    .handle('get_scan', () => report([]))
    .handle('list_game_drift', () => [])
    .handle('net_status', () => status)
    .handle('get_settings', () => settings({ autoBoost: false }))
    .handle('net_ping_test', () => pings)
    .handle('net_dns_test', () => dnsResults);
});

const settle = async () => {
  for (let i = 0; i < 5; i++) await act(async () => {});
};

async function show() {
  renderWithProviders(<PingPage />);
  await settle();
}

const statusCard = () => document.querySelector('.net-status-card') as HTMLElement;
const button = (name: string | RegExp) => screen.getByRole('button', { name });
const cellsOf = (label: string) =>
  [...(screen.getByText(label).closest('tr') as HTMLElement).querySelectorAll('td.grade')].map(
    (td) => `${td.textContent} ${td.className.replace('grade grade-', '')}`,
  );
const option = (title: string) => screen.getByText(title).closest('.option-row') as HTMLElement;

describe('the connection', () => {
  test.each([
    [{}, {}, 'Cabo de redeEthernet · link de 1.000 Mbps com o roteador'],
    [{}, { kind: 'wifi' as const, adapter: 'Wi-Fi', linkMbps: 866 }, 'Wi-FiWi-Fi · link de 866 Mbps com o roteador Para jogar, cabo é sempre mais estável que Wi-Fi.'],
    [{}, { kind: 'other' as const, adapter: 'VPN', linkMbps: 0 }, 'Conexão de redeVPN'],
    [{}, { kind: 'ethernet' as const, linkMbps: null }, 'Cabo de redeEthernet'],
    [{}, { kind: 'offline' as const, adapter: '' }, 'Sem conexão com a internetConecte-se a uma rede para testar.'],
  ])('%#: %o', async (over, connection, text) => {
    status = netStatus(over, connection);
    await show();
    expect(statusCard()).toHaveTextContent(text);
  });

  test('a status that never comes keeps the placeholder, and the other cards work without it', async () => {
    fake.handle('net_status', () => new Promise(() => {}));
    await show();
    expect(statusCard().querySelector('.skeleton')).not.toBeNull();
    expect(option('Modo Partida no Wi-Fi')).toHaveTextContent('Você está no cabo: não precisa');
    expect(option('Atualizações do Windows usando sua internet')).toHaveTextContent('Verificando…');
    expect(button('Testar agora')).toBeEnabled();
  });
});

describe('the ping test', () => {
  test('graded cells, the verdict, and the note; the button then offers another run', async () => {
    await show();
    expect(button('Testar agora')).toBeInTheDocument();
    fireEvent.click(button('Testar agora'));
    await settle();
    expect(document.querySelector('.ping-verdict')).toHaveTextContent(
      'Conexão boa para jogar. 18 ms até São Paulo, com oscilação baixa e perda de pacotes desprezível.',
    );
    expect([...document.querySelectorAll('.ping-table th')].map((t) => t.textContent)).toEqual([
      'Destino',
      'Ping',
      'Oscilação',
      'Perda',
    ]);
    expect(cellsOf('Seu roteador')).toEqual(['1 ms good', '0,4 ms good', '0% good']);
    expect(cellsOf('São Paulo (referência)')).toEqual(['18 ms good', '1,8 ms good', '0% good']);
    expect(cellsOf('Valve São Paulo')).toEqual(['50 ms ok', '6 ms ok', '2,4% ok']);
    expect(screen.getByText('Do PC até o roteador (Wi-Fi ou cabo)')).toBeInTheDocument();
    expect(document.querySelector('.ping-note')).toHaveTextContent(/^VALORANT, League of Legends, Rainbow Six/);
    expect(button('Testar de novo')).toBeInTheDocument();
  });

  test('a router with no answer: dashes, "sem resposta", all bad; on Wi-Fi the verdict says so', async () => {
    status = netStatus({}, { kind: 'wifi', adapter: 'Wi-Fi' });
    pings = [ping('router', null), ping('valve', 20)];
    await show();
    fireEvent.click(button('Testar agora'));
    await settle();
    expect(cellsOf('Seu roteador')).toEqual(['— bad', '— bad', 'sem resposta bad']);
    expect(document.querySelector('.ping-verdict')).toHaveTextContent(
      /^O problema está dentro de casa\. O Wi-Fi até o roteador está instável/,
    );
  });

  test('while running: placeholders at first, the old results kept after; a failure keeps them too', async () => {
    const first = deferred<PingResult[]>();
    fake.handle('net_ping_test', () => first.promise);
    await show();
    fireEvent.click(button('Testar agora'));
    await settle();
    expect(document.querySelectorAll('.ping-skeletons .skeleton')).toHaveLength(3);
    first.resolve(pings);
    await settle();
    fake.handle('net_ping_test', () => {
      throw 'Falha interna: sem threads';
    });
    fireEvent.click(button('Testar de novo'));
    await settle();
    expect(toasts()).toEqual(['error: Falha interna: sem threads']);
    expect(cellsOf('Valve São Paulo')).toHaveLength(3);
  });
});

describe('the connection options', () => {
  test('Wi-Fi match mode saves the loaded settings with only sessionWifi changed', async () => {
    status = netStatus({ wifiMatchActive: true }, { kind: 'wifi', adapter: 'Wi-Fi' });
    fake.handle('update_settings', ({ settings: s }) => s);
    await show();
    const row = option('Modo Partida no Wi-Fi');
    expect(row).toHaveTextContent('Ativo agora');
    expect(row).toHaveTextContent('Funciona com a Sessão de Jogo ligada (tela Jogos).');
    expect(row.querySelector('.option-icon')).not.toHaveClass('on');
    fake.handle('get_settings', () => settings({ autoBoost: false, sessionWifi: true }));
    fake.requests.length = 0;
    fireEvent.click(screen.getByRole('switch', { name: 'Modo Partida no Wi-Fi' }));
    await settle();
    expect(fake.invocations()).toEqual([
      { cmd: 'update_settings', args: { settings: settings({ autoBoost: false, sessionWifi: true }) } },
      { cmd: 'get_settings', args: {} },
    ]);
    expect(screen.getByRole('switch', { name: 'Modo Partida no Wi-Fi' })).toHaveAttribute('aria-checked', 'true');
    expect(row.querySelector('.option-icon')).toHaveClass('on');
  });

  test('the Wi-Fi power tweak shows as a card when the tweak list has it', async () => {
    tweaks = [tweak('wifi_power_max', { name: 'Wi-Fi sem economia de energia', category: 'rede' }), tweak('game_mode')];
    await show();
    expect(document.querySelectorAll('.connection-card .tweak-card')).toHaveLength(1);
    expect(screen.getByRole('switch', { name: 'Wi-Fi sem economia de energia' })).toBeInTheDocument();
  });

  test.each([
    ['Internet', /^O Windows está enviando atualizações para outros PCs pela internet, usando o seu upload\. Isso pode aumentar o ping durante o jogo\. Desligue em "Permitir downloads de outros PCs" ou deixe só "Dispositivos na minha rede local"\./],
    ['LAN', /^Tudo certo: o Windows não usa a sua internet para enviar atualizações a PCs de fora\.$/],
    [null, /^Verificando…$/],
  ])('Delivery Optimization in mode %s', async (deliveryMode, text) => {
    status = netStatus({ deliveryMode });
    fake.handle('open_external', () => {
      throw 'Endereço não permitido.';
    });
    await show();
    const row = option('Atualizações do Windows usando sua internet');
    expect(row.querySelector('.option-desc')?.textContent).toMatch(text);
    const open = screen.queryByRole('button', { name: 'Abrir configuração do Windows' });
    expect(open !== null).toBe(deliveryMode === 'Internet');
    if (open) {
      fireEvent.click(open);
      await settle();
      expect(fake.invocations().at(-1)).toEqual({ cmd: 'open_external', args: { target: 'ms-settings:delivery-optimization' } });
      expect(toasts()).toEqual([]);
    }
  });
});

describe('DNS', () => {
  test('test, suggest, switch: the chosen resolver, the toast, and the status read again', async () => {
    fake.handle('net_set_dns', () => null);
    await show();
    const row = option('DNS mais rápido');
    expect(row).toHaveTextContent('Agora: automático (do roteador)');
    fireEvent.click(button('Testar DNS'));
    await settle();
    expect([...row.querySelectorAll('.dns-chip')].map((c) => `${c.textContent}${c.classList.contains('best') ? ' *' : ''}`)).toEqual([
      'Atual (do roteador) 40 ms',
      'Cloudflare 24 ms *',
      'Google 30 ms',
      'Quad9 33 ms',
    ]);
    expect(row).toHaveTextContent('O Cloudflare respondeu bem mais rápido que o seu DNS atual.');
    status = netStatus({ dnsChanged: true }, { dnsAuto: false, dns: ['1.1.1.1', '1.0.0.1'] });
    fake.requests.length = 0;
    fireEvent.click(button('Usar Cloudflare'));
    await settle();
    expect(fake.invocations()).toEqual([
      { cmd: 'net_set_dns', args: { choice: 'cloudflare' } },
      { cmd: 'net_status', args: {} },
    ]);
    expect(toasts()).toEqual(['success: DNS trocado para Cloudflare. Dá para voltar ao anterior aqui mesmo.']);
    expect(row).toHaveTextContent('Agora: 1.1.1.1, 1.0.0.1 · trocado pelo Quorvel');
    expect(button('Voltar ao DNS anterior')).toBeInTheDocument();
  });

  test('restore: its toast and the status read again; a refusal is an error toast', async () => {
    status = netStatus({ dnsChanged: true }, { dnsAuto: false, dns: [] });
    fake.handle('net_restore_dns', () => {
      throw 'Permissão de administrador negada.';
    });
    await show();
    expect(option('DNS mais rápido')).toHaveTextContent('Agora: —');
    fireEvent.click(button('Voltar ao DNS anterior'));
    await settle();
    expect(toasts()).toEqual(['error: Permissão de administrador negada.']);
    fake.handle('net_restore_dns', () => null);
    status = netStatus();
    fireEvent.click(button('Voltar ao DNS anterior'));
    await settle();
    expect(toasts()).toContain('success: O DNS voltou ao que era antes.');
    expect(screen.queryByRole('button', { name: 'Voltar ao DNS anterior' })).toBeNull();
  });

  test('a current resolver already good: no switch offered', async () => {
    dnsResults = [dns('current', 30), dns('cloudflare', 18), dns('google', 22)];
    await show();
    fireEvent.click(button('Testar DNS'));
    await settle();
    expect(option('DNS mais rápido')).toHaveTextContent('Seu DNS atual já está bom. Não precisa trocar.');
    expect(screen.queryByRole('button', { name: /^Usar / })).toBeNull();
  });

  test('every public resolver failed: only the chips, with "falhou"', async () => {
    dnsResults = [dns('current', 30), dns('cloudflare', null, 10), dns('google', null, 10)];
    await show();
    fireEvent.click(button('Testar DNS'));
    await settle();
    const row = option('DNS mais rápido');
    expect([...row.querySelectorAll('.dns-chip')].map((c) => c.textContent)).toEqual([
      'Atual (do roteador) 30 ms',
      'Cloudflare falhou',
      'Google falhou',
    ]);
    expect(row).not.toHaveTextContent('Não precisa trocar');
    expect(screen.queryByRole('button', { name: /^Usar / })).toBeNull();
    expect(button('Testar de novo')).toBeInTheDocument();
  });
});
