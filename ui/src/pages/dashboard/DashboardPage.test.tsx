import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { setBridge } from '../../lib/bridge';
import { FakeCarrier } from '../../lib/bridge/fake';
import type { MetricsSample, ScanReport, TweakStatus } from '../../lib/types';
import { useNav } from '../../providers/NavProvider';
import { finding, report, sample, systemInfo, tweak } from '../../testing/fixtures';
import { renderWithProviders, toasts } from '../../testing/render';
import DashboardPage from './DashboardPage';

// How often the parts that do not show the live samples are drawn: each stand-in draws the real part.
const drawn = vi.hoisted(() => ({ ring: 0, finding: 0, drift: 0 }));
vi.mock('../../components/gauges', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../components/gauges')>();
  return {
    ...real,
    RingGauge: (props: Parameters<typeof real.RingGauge>[0]) => {
      drawn.ring++;
      return <real.RingGauge {...props} />;
    },
  };
});
vi.mock('../../components/FindingCard', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../components/FindingCard')>();
  return {
    ...real,
    FindingCard: (props: Parameters<typeof real.FindingCard>[0]) => {
      drawn.finding++;
      return <real.FindingCard {...props} />;
    },
  };
});
vi.mock('../../components/DriftBanners', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../components/DriftBanners')>();
  return {
    ...real,
    DriftBanners: () => {
      drawn.drift++;
      return <real.DriftBanners />;
    },
  };
});

let fake: FakeCarrier;
let metrics: () => MetricsSample;
let scan: () => ScanReport;
let tweaks: TweakStatus[];
let page = '';

function Where() {
  page = useNav().page;
  return null;
}

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  metrics = () => sample();
  scan = () => report([]);
  tweaks = [];
  fake
    .handle('get_system_info', () => systemInfo())
    .handle('get_metrics', () => metrics())
    .handle('list_tweaks', () => tweaks)
    .handle('get_scan', () => scan())
    .handle('list_game_drift', () => []);
});
afterEach(() => {
  vi.useRealTimers();
});

const settle = async () => {
  for (let i = 0; i < 4; i++) await act(async () => {});
};

async function show() {
  renderWithProviders(
    <>
      <DashboardPage />
      <Where />
    </>,
  );
  await settle();
}

const hero = () => document.querySelector('.dash-hero') as HTMLElement;
const meter = (label: string) => screen.getByText(label).closest('.meter') as HTMLElement;
const boost = () => screen.getByRole('button', { name: /Quor Boost|Windows otimizado/ });

describe('the dashboard before anything answers', () => {
  test('no report, no tweak list, no sample: it says it is looking and claims nothing', async () => {
    const never = new Promise<never>(() => {});
    fake.handle('get_scan', () => never).handle('list_tweaks', () => never).handle('get_metrics', () => never);
    await show();
    expect(hero()).toHaveTextContent('Analisando seu PC…');
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Procurando o que limita seu FPS…');
    expect(hero().querySelector('.hero-score')).toHaveTextContent('—');
    expect(screen.getByRole('img', { name: '0%' })).toBeInTheDocument();
    expect(boost()).toHaveTextContent('Quor Boost');
    expect(boost()).toBeDisabled();
    expect(meter('Processador')).toHaveTextContent('Processador—…');
    expect(meter('Memória')).toHaveTextContent('Memória—…');
    expect(meter('Placa de vídeo')).toHaveTextContent('Placa de vídeo—indisponível');
  });

  test('when the check-up and the tweaks are not available, the hero stays as it was and toasts say why', async () => {
    fake.handle('get_scan', () => {
      throw 'O comando get_scan ainda não está disponível.';
    });
    fake.handle('list_tweaks', () => {
      throw 'O comando list_tweaks ainda não está disponível.';
    });
    await show();
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Procurando o que limita seu FPS…');
    expect(boost()).toHaveTextContent(/^Quor Boost$/);
    expect(boost()).toBeDisabled();
    expect(toasts().sort()).toEqual([
      'error: O comando get_scan ainda não está disponível.',
      'error: O comando list_tweaks ainda não está disponível.',
    ]);
    expect(meter('Processador')).toHaveTextContent('13%');
  });
});

describe('the hero', () => {
  test.each([
    [[], 95, 'Excelente', 'Seu PC está pronto para jogar'],
    [[finding('a')], 72, 'Bom', '1 problema está custando FPS'],
    [[finding('a'), finding('b', { severity: 'critical' }), finding('c', { severity: 'info' })], 44, 'Precisa de atenção', '2 problemas estão custando FPS'],
  ])('findings %#: score %i reads "%s" and "%s"', async (findings, score, label, title) => {
    scan = () => report(findings, { score });
    await show();
    expect(hero().querySelector('.hero-score')).toHaveTextContent(String(score));
    expect(hero()).toHaveTextContent(label);
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent(title);
    expect(screen.getByRole('img', { name: `${score}%` })).toBeInTheDocument();
  });

  test('"Quor Boost (n)" applies the recommended set and then scans again', async () => {
    tweaks = [tweak('a'), tweak('b'), tweak('c', { recommended: false })];
    fake.handle('apply_tweak', ({ id }) => ({ ...tweak(String(id)), applied: true }));
    await show();
    expect(boost()).toHaveTextContent('Quor Boost (2)');
    expect(boost()).toHaveAttribute('title', 'Aplica de uma vez todas as otimizações recomendadas do Windows');
    fake.requests.length = 0;
    fireEvent.click(boost());
    await settle();
    expect(fake.invocations().map((i) => [i.cmd, i.args])).toEqual([
      ['apply_tweak', { id: 'a' }],
      ['apply_tweak', { id: 'b' }],
      ['get_scan', { refresh: true }],
    ]);
    expect(boost()).toHaveTextContent('Windows otimizado');
    expect(boost()).toBeDisabled();
  });

  test('"Ver diagnóstico" opens the diagnostics page', async () => {
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'Ver diagnóstico' }));
    expect(page).toBe('diagnostics');
  });
});

describe('what weighs most', () => {
  test('the first three problems a tweak does not settle, as full cards', async () => {
    scan = () =>
      report([
        finding('t', { title: 'Modo de jogo desligado', fix: { kind: 'tweak', target: 'game_mode', label: 'Ativar' } }),
        finding('a', { title: 'Monitor em 60 Hz', severity: 'critical', impact: '+140% de quadros na tela' }),
        finding('b', { title: 'Plano de energia econômico' }),
        finding('c', { title: 'Disco quase cheio' }),
        finding('d', { title: 'Quarto problema' }),
      ]);
    await show();
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent('O que mais pesa no seu PC');
    const titles = [...document.querySelectorAll('.dash-top .finding-title')].map((e) => e.textContent);
    expect(titles).toEqual(['Monitor em 60 Hz', 'Plano de energia econômico', 'Disco quase cheio']);
    expect(screen.getByText('+140% de quadros na tela')).toBeInTheDocument();
    expect(screen.getByText('Detalhe de a.')).toBeInTheDocument();
  });

  test('a report whose only problems tweaks settle counts them but shows no section', async () => {
    scan = () => report([finding('t', { fix: { kind: 'tweak', target: 'game_mode', label: 'Ativar' } })]);
    await show();
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('1 problema está custando FPS');
    expect(screen.queryByText(/O que mais pesa/)).toBeNull();
  });

  test('a fix button: its label, primary for critical ones, the admin note, and a click that runs it', async () => {
    scan = () =>
      report([
        finding('a', { severity: 'critical', fix: { kind: 'admin', target: 'timer', label: 'Corrigir' } }),
        finding('b', { fix: { kind: 'page', target: 'startup', label: 'Ver inicialização' } }),
      ]);
    await show();
    const fix = screen.getByRole('button', { name: 'Corrigir' });
    expect(fix).toHaveClass('btn-primary');
    expect(fix).toHaveAttribute('title', 'O Windows vai pedir permissão de administrador');
    const other = screen.getByRole('button', { name: 'Ver inicialização' });
    expect(other).not.toHaveClass('btn-primary');
    expect(other).not.toHaveAttribute('title');
    fireEvent.click(other);
    expect(page).toBe('startup');
  });
});

describe('warnings', () => {
  test('on battery', async () => {
    metrics = () => sample({ battery: { percent: 71, onAc: false } });
    await show();
    expect(screen.getByText('Notebook na bateria.').closest('.banner')).toHaveTextContent(
      'Notebook na bateria. O Windows limita o desempenho para economizar carga. Ligue na tomada para jogar.',
    );
  });

  test('the processor held back shows after 15 busy, slow samples, not before', async () => {
    vi.useFakeTimers();
    metrics = () => sample({ cpuUsage: 90, cpuPerfPct: 61.6, cpuLimitPct: null });
    await show();
    await act(() => vi.advanceTimersByTimeAsync(13 * 2_000));
    expect(screen.queryByText('Processador limitado agora:')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    expect(screen.getByText('Processador limitado agora:').closest('.banner')).toHaveTextContent(
      'Processador limitado agora: rodando a 62% da velocidade normal. Costuma ser calor ou economia de energia.',
    );
  });
});

describe('the meters', () => {
  test('processor, memory and video card from the latest sample', async () => {
    metrics = () =>
      sample({
        cpuUsage: 37.4,
        cpuMhz: 4700,
        cpuTempC: 71.2,
        ramUsed: 6 * 1024 ** 3,
        ramTotal: 16 * 1024 ** 3,
        gpuUsage: 55,
        gpuTempC: 85,
        gpuDedicatedUsed: 3.5 * 1024 ** 3,
      });
    await show();
    expect(meter('Processador')).toHaveTextContent('Processador71°C37%4,70 GHz');
    expect(meter('Memória')).toHaveTextContent('Memória38%6,0 GB de 16,0 GB');
    expect(meter('Placa de vídeo')).toHaveTextContent('Placa de vídeo85°C55%3,5 GB de vídeo');
    expect(meter('Placa de vídeo').querySelector('.meter-temp')).toHaveClass('hot');
  });

  test('an integrated card shows the shared memory it uses', async () => {
    fake.handle('get_system_info', () =>
      systemInfo({ gpus: [{ ...systemInfo().gpus[0]!, dedicatedMemory: 128 * 1024 ** 2 }] }),
    );
    metrics = () => sample({ gpuSharedUsed: 900 * 1024 ** 2 });
    await show();
    expect(meter('Placa de vídeo')).toHaveTextContent('900 MB de vídeo');
  });

  test('no GPU usage reads "indisponível"', async () => {
    metrics = () => sample({ gpuUsage: null, gpuTempC: null });
    await show();
    expect(meter('Placa de vídeo')).toHaveTextContent(/^Placa de vídeo—indisponível$/);
  });

  test('a new sample redraws the meters alone: the score, the drift banners and the findings stay as drawn', async () => {
    vi.useFakeTimers();
    scan = () => report([finding('a'), finding('b', { severity: 'critical' })], { score: 61 });
    let usage = 20;
    metrics = () => sample({ cpuUsage: usage++ });
    await show();
    expect(screen.getAllByText(/^Achado /)).toHaveLength(2);
    const before = { ...drawn };
    await act(() => vi.advanceTimersByTimeAsync(3 * 2_000));
    expect(meter('Processador').querySelector('.meter-value')).toHaveTextContent(/^2[3-9]%$/);
    expect(drawn).toEqual(before);
  });
});
