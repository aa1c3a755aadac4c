import { describe, expect, test } from 'vitest';
import type { HardwareReport } from '../lib/types';
import { hardware } from '../testing/records';
import { biosChecks, biosDateText, biosGuides, enterKeys, pickBiosGuide, shortCpuName, type BiosCheck } from './bios';
import { overclockGuides } from './overclock';

const checksOf = (over: Partial<HardwareReport>) => {
  const r = hardware(over);
  return biosChecks(r, pickBiosGuide(r.boardBrand, r.chipset));
};
const check = (over: Partial<HardwareReport>, id: BiosCheck['id']) => checksOf(over).find((c) => c.id === id);

describe('pickBiosGuide', () => {
  test.each([
    ['asus', null, 'ASUS', true],
    ['msi', 'B650', 'MSI', true],
    ['msi', null, 'MSI', true],
    ['msi', 'B850', 'MSI', false],
    ['msi', 'X870E', 'MSI', false],
    ['msi', 'H810', 'MSI', false],
    ['gigabyte', 'B550', 'Gigabyte', true],
    ['asrock', 'B650', 'ASRock', true],
  ])('%s with chipset %s: the %s guide (CSM step: %s)', (brand, chipset, name, csm) => {
    const guide = pickBiosGuide(brand, chipset);
    expect(guide?.name).toBe(name);
    expect(guide?.csm !== null).toBe(csm);
  });

  test.each(['oem', 'outro', ''])('"%s" has no guide', (brand) => {
    expect(pickBiosGuide(brand, 'B550')).toBeNull();
  });

  test('the new MSI chipsets keep every other MSI field', () => {
    const guide = pickBiosGuide('msi', 'Z890');
    expect(guide?.update).toEqual(biosGuides.msi.update);
    expect(guide?.rebar).toEqual(['Advanced > PCIe Sub-system Settings > Re-Size BAR Support: Enabled.']);
  });
});

describe('biosChecks', () => {
  test('the fixed order: memory, profile, Resizable BAR, processor, update, Secure Boot', () => {
    const ids = checksOf({
      ramChannel: 'single',
      xmp: 'off',
      rebar: 'off',
      biosAgeYears: 4,
      secureBoot: 'off',
    }).map((c) => c.id);
    expect(ids).toEqual(['channel', 'xmp', 'rebar', 'pbo', 'update', 'secure']);
  });

  test('a well-kept PC: everything in order, nothing to do', () => {
    expect(checksOf({}).map((c) => [c.id, c.status])).toEqual([
      ['channel', 'ok'],
      ['xmp', 'ok'],
      ['rebar', 'ok'],
      ['pbo', 'info'],
      ['secure', 'ok'],
    ]);
    expect(check({}, 'channel')?.text).toBe('8 GB + 8 GB, trabalhando em conjunto.');
    expect(check({}, 'xmp')?.text).toBe('Memória na velocidade dela: 3200 MHz.');
  });

  test.each([
    ['one stick', [{ sizeGb: 16, ratedMhz: 3200, runningMhz: 2133, slot: 'A2' }], 'single', 'bad', 'Só 1 pente (16 GB): a memória'],
    ['two sticks on one channel', hardware().sticks, 'single', 'bad', 'Os pentes estão no mesmo canal'],
    [
      'two sizes',
      [
        { sizeGb: 8, ratedMhz: 3200, runningMhz: 3200, slot: 'A2' },
        { sizeGb: 16, ratedMhz: 3200, runningMhz: 3200, slot: 'B2' },
      ],
      'mixed',
      'warn',
      'Você tem 8 GB + 16 GB. Assim',
    ],
  ] as const)('memory channel: %s', (_name, sticks, ramChannel, status, text) => {
    const c = check({ sticks: [...sticks], ramChannel }, 'channel');
    expect(c?.status).toBe(status);
    expect(c?.text.startsWith(text)).toBe(true);
    expect(c?.brandSteps).toBeFalsy();
  });

  test('an unknown channel gives no memory check, nor does an xmp of "na"', () => {
    const ids = checksOf({ ramChannel: 'unknown', xmp: 'na' }).map((c) => c.id);
    expect(ids).not.toContain('channel');
    expect(ids).not.toContain('xmp');
  });

  test.each([
    ['a Ryzen X3D', { cpu: 'AMD Ryzen 7 5800X3D 8-Core Processor' }, 'Cerca de 1% nos Ryzen X3D'],
    ['another Ryzen', {}, '+5% a 15% de FPS (até 13% nos Ryzen 7000/9000)'],
    ['an Intel with no X3D', { cpuVendor: 'intel' as const, cpu: 'Intel(R) Core(TM) i5-12400F CPU @ 2.50GHz' }, '+5% a 15% de FPS (até 13% nos Ryzen 7000/9000)'],
  ])('xmp off on %s', (_name, over, gain) => {
    const c = check(
      {
        ...over,
        xmp: 'off',
        sticks: [
          { sizeGb: 8, ratedMhz: 3600, runningMhz: 2666, slot: 'A2' },
          { sizeGb: 8, ratedMhz: 3200, runningMhz: 2400, slot: 'B2' },
        ],
      },
      'xmp',
    );
    expect(c?.text).toBe('A memória está a 2400 MHz, mas foi feita para 3600 MHz.');
    expect(c?.gain).toBe(gain);
    expect(c?.status).toBe('bad');
  });

  test('xmp steps: wrapped in the guide, by vendor, with the first-boot note; generic without a guide', () => {
    const msiAmd = check({ xmp: 'off' }, 'xmp');
    expect(msiAmd?.steps).toEqual([
      'Ligue o PC apertando várias vezes a tecla Delete (Del).',
      'Aperte F7 para ir para o Advanced Mode.',
      'Na tela inicial, clique no botão "A-XMP" ou "EXPO" e escolha o perfil 1.',
      'Ou no Advanced Mode: OC > A-XMP / EXPO: Profile 1.',
      'Na primeira vez que ligar, o PC pode ficar alguns minutos com a tela preta testando a memória. É normal: espere.',
      'Aperte F10 e confirme.',
    ]);
    expect(msiAmd?.brandSteps).toBe(true);
    expect(check({ xmp: 'check', boardBrand: 'asrock', cpuVendor: 'intel' }, 'xmp')?.steps?.[2]).toBe(
      'OC Tweaker > DRAM Configuration > Load XMP Setting: XMP Profile 1.',
    );
    const generic = check({ xmp: 'check', boardBrand: 'oem' }, 'xmp');
    expect(generic?.steps).toEqual([
      'Na BIOS, procure "XMP", "EXPO" ou "D.O.C.P." e escolha o perfil 1.',
      'Na primeira vez que ligar, o PC pode ficar alguns minutos com a tela preta testando a memória. É normal: espere.',
    ]);
    expect(generic?.brandSteps).toBe(false);
    expect(check({ xmp: 'locked', xmpLockedReason: null }, 'xmp')?.text).toBe(
      'A placa-mãe não libera a memória acima do padrão.',
    );
    expect(check({ xmp: 'locked', xmpLockedReason: 'Chipset H610.' }, 'xmp')).toMatchObject({
      status: 'na',
      text: 'Chipset H610.',
    });
  });

  test('Resizable BAR off: MSI B850 has one brand step and no CSM step, B650 ends with the CSM step', () => {
    const steps850 = check({ rebar: 'off', chipset: 'B850' }, 'rebar')?.steps ?? [];
    expect(steps850.slice(2, -1)).toEqual(['Advanced > PCIe Sub-system Settings > Re-Size BAR Support: Enabled.']);
    const steps650 = check({ rebar: 'off', chipset: 'B650' }, 'rebar')?.steps ?? [];
    expect(steps650.slice(2, -1)).toEqual([
      ...biosGuides.msi.rebar,
      'Settings > Advanced > Windows OS Configuration > BIOS CSM/UEFI Mode: UEFI.',
    ]);
  });

  test.each([
    ['NVIDIA', 'info', 'Cerca de 1% (NVIDIA usa só em alguns jogos)'],
    ['AMD', 'bad', '3% a 5% em média, até 17%'],
    ['Intel', 'bad', '24% a 40% de FPS (Intel Arc)'],
  ] as const)('Resizable BAR off on %s: %s, gain %s', (vendor, status, gain) => {
    const c = check({ rebar: 'off', gpus: [{ vendor, vramGb: 8, name: 'Placa X' }] }, 'rebar');
    expect([c?.status, c?.gain, c?.text]).toEqual([
      status,
      gain,
      'Ele deixa o processador enxergar toda a memória da Placa X de uma vez.',
    ]);
  });

  test('Resizable BAR on a legacy BIOS: the conversion text, no steps; no GPU or unknown: no check', () => {
    const c = check({ rebar: 'off', firmware: 'Legacy' }, 'rebar');
    expect(c?.text).toMatch(/^O Windows está no modo antigo \(BIOS legado\), que não deixa a NVIDIA GeForce RTX 3060/);
    expect(c?.steps).toBeUndefined();
    expect(check({ rebar: 'off', gpus: [] }, 'rebar')).toBeUndefined();
    expect(check({ rebar: 'unknown' }, 'rebar')).toBeUndefined();
    expect(check({ rebar: 'unsupported' }, 'rebar')?.status).toBe('na');
  });

  test('PBO: an A520 board has no such option; elsewhere the Curve Optimizer value follows the generation', () => {
    expect(check({ chipset: 'A520' }, 'pbo')).toEqual({
      id: 'pbo',
      icon: 'processor-chip',
      title: 'PBO + Curve Optimizer (Ryzen)',
      status: 'na',
      text: 'Placas A520 não costumam ter essa opção.',
      gain: '+2% a 5%, mais nos 1% mais lentos',
    });
    expect(check({ cpuGen: 5 }, 'pbo')?.steps?.[3]).toBe('Curve Optimizer > All Cores > Negative > 10.');
    expect(check({ cpuGen: 9, chipset: 'B650' }, 'pbo')?.steps?.[3]).toBe('Curve Optimizer > All Cores > Negative > 15.');
    expect(check({ cpuGen: null, boardBrand: 'outro' }, 'pbo')?.steps).toEqual([
      'Procure "Precision Boost Overdrive" e "Curve Optimizer" (All Cores, Negative, 10).',
      'Teste jogando 30 minutos. Se der tela azul, reiniciar sozinho ou travar, diminua o Curve Optimizer de 5 em 5 (ou desligue).',
      'Atenção: a AMD considera o PBO fora da garantia do processador.',
    ]);
  });

  test.each([
    ['13th generation unlocked', { cpuGen: 13, cpuUnlocked: true }, 'warn', 'Processador Intel 13ª/14ª geração'],
    ['14th generation unlocked', { cpuGen: 14, cpuUnlocked: true }, 'warn', 'Processador Intel 13ª/14ª geração'],
    ['12th generation unlocked', { cpuGen: 12, cpuUnlocked: true }, 'info', 'Overclock do processador'],
    ['14th generation locked', { cpuGen: 14, cpuUnlocked: false }, 'na', 'Overclock do processador'],
  ])('Intel: %s', (_name, over, status, title) => {
    const c = check({ cpuVendor: 'intel', cpu: 'Intel(R) Core(TM) i5-12400F CPU @ 2.50GHz', ...over }, 'cpu_oc');
    expect([c?.status, c?.title]).toEqual([status, title]);
  });

  test('a locked Intel names the processor short', () => {
    expect(
      check({ cpuVendor: 'intel', cpuUnlocked: false, cpu: 'Intel(R) Core(TM) i5-12400F CPU @ 2.50GHz' }, 'cpu_oc')?.text,
    ).toBe(
      'O Intel Core i5-12400F é travado (sem K no nome) e não aceita overclock. Isso é normal: o ganho está na memória e na placa de vídeo.',
    );
  });

  test.each([
    ['2 years old', { biosAgeYears: 2 }, null],
    ['unknown age', { biosAgeYears: null }, null],
    ['3 years old', { biosAgeYears: 3, biosDate: '2021-03-02' }, ['BIOS de 2021 (3 anos)', 'info']],
    ['3.9 years old', { biosAgeYears: 3.9, biosDate: '2020-05-02' }, ['BIOS de 2020 (3 anos)', 'info']],
    ['ASRock with a Ryzen 9000, 1 year old', { boardBrand: 'asrock' as const, cpuGen: 9, biosAgeYears: 1 }, ['Atualize a BIOS antes de tudo', 'bad']],
    ['ASRock with a Ryzen 7000', { boardBrand: 'asrock' as const, cpuGen: 7, biosAgeYears: 1 }, null],
  ])('BIOS update: %s', (_name, over, expected) => {
    const c = check(over, 'update');
    expect(c ? [c.title, c.status] : null).toEqual(expected);
  });

  test('BIOS update steps: the guide`s own, the defaults key and BitLocker; generic without a guide', () => {
    const steps = check({ biosAgeYears: 5, boardBrand: 'gigabyte' }, 'update')?.steps ?? [];
    expect(steps).toHaveLength(5);
    expect(steps[3]).toBe(
      'Depois de atualizar, aperte F7 para carregar o padrão e ative de novo o XMP, o TPM e o Resizable BAR (a atualização volta tudo ao padrão).',
    );
    expect(steps[4]).toMatch(/^Se o Windows usa BitLocker/);
    expect(check({ biosAgeYears: 5, boardBrand: 'oem' }, 'update')?.steps?.[0]).toMatch(/^Atualize pelo app do fabricante/);
  });

  test.each([
    ['on', 'UEFI', 'ok', false],
    ['off', 'Legacy', 'warn', false],
    ['unknown', 'UEFI', 'info', true],
    ['off', 'UEFI', 'info', true],
  ] as const)('Secure Boot %s on %s: %s', (secureBoot, firmware, status, steps) => {
    const c = check({ secureBoot, firmware }, 'secure');
    expect(c?.status).toBe(status);
    expect(c?.steps !== undefined).toBe(steps);
  });

  test('Secure Boot steps: CSM, Secure Boot and the vendor`s TPM step inside the guide; generic without', () => {
    expect(check({ secureBoot: 'off', boardBrand: 'asus', cpuVendor: 'intel' }, 'secure')?.steps).toEqual([
      biosGuides.asus.enter,
      biosGuides.asus.advanced,
      'Boot > CSM (Compatibility Support Module) > Launch CSM: Disabled.',
      ...biosGuides.asus.secureBoot,
      'Advanced > PCH-FW Configuration > PTT: Enable (ou TPM Device Selection: Firmware TPM).',
      'Se o Windows usa BitLocker, anote antes a chave de recuperação (conta Microsoft > Dispositivos > Chaves de recuperação).',
      biosGuides.asus.save,
    ]);
    expect(check({ secureBoot: 'off', chipset: 'X870' }, 'secure')?.steps?.[2]).toBe(
      'Security > Secure Boot > Secure Boot: Enabled.',
    );
    expect(check({ secureBoot: 'off', boardBrand: 'outro' }, 'secure')?.steps).toEqual([
      'Desligue o CSM.',
      'Ligue o "Secure Boot".',
      'Ligue o TPM (fTPM na AMD, PTT na Intel).',
      'Se o Windows usa BitLocker, anote antes a chave de recuperação (conta Microsoft > Dispositivos > Chaves de recuperação).',
    ]);
  });
});

test.each([
  ['Intel(R) Core(TM) i5-12400F CPU @ 2.50GHz', 'Intel Core i5-12400F'],
  ['AMD Ryzen 5 5600X 6-Core Processor', 'AMD Ryzen 5 5600X 6-Core Processor'],
  ['Intel(R) Core(TM) i7-4770 CPU @ 3.40GHz', 'Intel Core i7-4770'],
  ['Intel(R) Core(TM) Ultra 7 265K', 'Intel Core Ultra 7 265K'],
])('shortCpuName(%s)', (cpu, short) => {
  expect(shortCpuName(cpu)).toBe(short);
});

test('the keys card and the date read as the page shows them', () => {
  expect(enterKeys(biosGuides.asus)).toBe('a tecla Delete (Del). Em alguns modelos é F2');
  expect(enterKeys(biosGuides.asrock)).toBe('F2 ou Delete (Del)');
  expect(biosDateText('2019-06-04')).toBe('04/06/2019');
});

describe('overclockGuides', () => {
  const titles = (gpus: HardwareReport['gpus']) =>
    overclockGuides(hardware({ gpus })).map((g) => `${g.title} | ${g.badge}`);

  test.each([
    [
      'an RTX card: NVIDIA App first, then Afterburner',
      [{ vendor: 'NVIDIA', vramGb: 12, name: 'NVIDIA GeForce RTX 3060' }],
      ['Ajuste automático do NVIDIA App | Oficial · recomendado', 'Manual com o MSI Afterburner | Para quem quer ir além'],
    ],
    [
      'the name test ignores case',
      [{ vendor: 'NVIDIA', vramGb: 8, name: 'nvidia rtx a2000' }],
      ['Ajuste automático do NVIDIA App | Oficial · recomendado', 'Manual com o MSI Afterburner | Para quem quer ir além'],
    ],
    [
      'a GTX card: only Afterburner',
      [{ vendor: 'NVIDIA', vramGb: 6, name: 'NVIDIA GeForce GTX 1660 SUPER' }],
      ['Manual com o MSI Afterburner | O caminho para a sua placa'],
    ],
    ['an AMD card', [{ vendor: 'AMD', vramGb: 16, name: 'AMD Radeon RX 7800 XT' }], ['Ajuste oficial do AMD Software | Oficial · recomendado']],
    ['an Intel card', [{ vendor: 'Intel', vramGb: 12, name: 'Intel Arc B580' }], ['Ajuste oficial do Intel Graphics Software | Oficial']],
    ['no card', [], []],
  ] as const)('%s', (_name, gpus, expected) => {
    expect(titles([...gpus])).toEqual(expected);
  });

  test('the GTX text names the card; the download pages carry no scheme', () => {
    const [guide] = overclockGuides(hardware({ gpus: [{ vendor: 'NVIDIA', vramGb: 6, name: 'GeForce GTX 1060' }] }));
    expect(guide?.text).toBe(
      'O ajuste automático do NVIDIA App só funciona nas placas RTX. Na GeForce GTX 1060, o caminho é o MSI Afterburner, com calma e testando. Costuma render de 3% a 8%.',
    );
    const all = overclockGuides(hardware()).flatMap((g) => g.steps).join(' ');
    expect(all).not.toMatch(/https?:/);
    expect(all).toMatch(/\(www\.nvidia\.com\/[^)]+\)/);
  });
});
