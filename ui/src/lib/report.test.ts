import { describe, expect, test } from 'vitest';
import { cutReport, maskUserPaths, reportLogs, reportSystemInfo } from './report';
import { systemInfo } from '../testing/fixtures';

describe('masking the user folder in paths', () => {
  test.each([
    ['a one-word folder', 'C:\\Users\\Joao\\AppData\\x.log', 'C:\\Users\\<usuario>\\AppData\\x.log'],
    ['a folder name with a space keeps what follows it', 'C:\\Users\\Joao Silva\\AppData', 'C:\\Users\\<usuario> Silva\\AppData'],
    ['forward slashes, lower case', 'd:/users/maria/jogo.cfg', 'd:/users/<usuario>/jogo.cfg'],
    ['doubled separators', 'C:\\\\Users\\\\Pedro\\\\a', 'C:\\\\Users\\\\<usuario>\\\\a'],
    ['quoted, ending at the quote', '"C:\\Users\\Bia"', '"C:\\Users\\<usuario>"'],
    ['every path in the text', 'C:\\Users\\A\\x e E:\\USERS\\B\\y', 'C:\\Users\\<usuario>\\x e E:\\USERS\\<usuario>\\y'],
    ['not a users folder', 'C:\\Program Files\\Quorvel', 'C:\\Program Files\\Quorvel'],
  ])('%s', (_case, text, masked) => {
    expect(maskUserPaths(text)).toBe(masked);
  });
});

describe('what goes with a report', () => {
  test('the logs: recent errors, then crashes, masked; nothing when there is neither', () => {
    expect(reportLogs('', '')).toBeNull();
    expect(reportLogs('', 'C:\\Users\\Ana\\x')).toBe('Quedas do app:\nC:\\Users\\<usuario>\\x');
    expect(reportLogs('[10:00:00] falhou', 'queda')).toBe('Erros recentes:\n[10:00:00] falhou\n\nQuedas do app:\nqueda');
  });

  test('the PC summary, and "?" where the interface knows nothing yet', () => {
    const screen = { width: 1920, height: 1080, pixelRatio: 1.25 };
    expect(reportSystemInfo(systemInfo({ cpuPhysicalCores: null, battery: { percent: 80, onAc: true } }), 'games', screen)).toEqual({
      windows: 'Windows 11 Pro 22631',
      processador: 'AMD Ryzen 5 5600X 6-Core Processor',
      nucleos: '?/12',
      memoria: '16 GB',
      placas_de_video: ['NVIDIA GeForce RTX 3060 (12 GB)'],
      notebook: true,
      tela_do_app: 'games',
      resolucao: '1920x1080 @1.25x',
    });
    expect(reportSystemInfo(null, 'dashboard', screen)).toEqual({
      windows: '?',
      processador: '?',
      nucleos: '?',
      memoria: '?',
      placas_de_video: [],
      notebook: null,
      tela_do_app: 'dashboard',
      resolucao: '1920x1080 @1.25x',
    });
  });

  test('the lengths the service keeps, counted in characters', () => {
    const cut = cutReport({
      category: 'jogo',
      message: `${'é'.repeat(3999)}😀😀`,
      app_version: '1'.repeat(41),
      system: null,
      logs: `😀${'b'.repeat(19_999)}`,
    });
    expect(Array.from(cut.message)).toHaveLength(4000);
    expect(cut.message.endsWith('😀')).toBe(true);
    expect(cut.app_version).toHaveLength(40);
    expect(cut.logs).toBe(`😀${'b'.repeat(19_999)}`);
    expect(cutReport({ ...cut, logs: `x${cut.logs}` }).logs).toBe(cut.logs);
    expect(cutReport({ ...cut, logs: null }).logs).toBeNull();
  });
});
