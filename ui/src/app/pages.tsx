// Every page of the app, in one place: its sidebar entry and the module that draws it.
//
// Adding a page: give it a folder under src/pages/<page>/ with a module <Name>Page.tsx whose
// default export is the page component (no inputs), and register it below with
// onDemand(() => import('../pages/<page>/<Name>Page')). Only the first screen (the dashboard) is
// in the main script; every other page is a file of its own, fetched the first time it is opened.
import {
  CircuitBoard,
  Flame,
  Gamepad2,
  Gauge,
  House,
  ListChecks,
  Power,
  ScanSearch,
  Settings,
  Trash2,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import { lazy, type ComponentType } from 'react';
import type { PageId } from '../lib/nav';
import DashboardPage from '../pages/dashboard/DashboardPage';

export interface PageEntry {
  id: PageId;
  label: string;
  icon: LucideIcon;
  /** The page component: the dashboard itself, any other page loaded on first use. */
  Page: ComponentType;
}

/** A page in a file of its own, fetched the first time it is opened. */
const onDemand = (load: () => Promise<{ default: ComponentType }>): ComponentType => lazy(load);

const entry = (id: PageId, label: string, icon: LucideIcon, Page: ComponentType): PageEntry => ({ id, label, icon, Page });

/** The sidebar's groups, in order. */
export const navGroups: readonly (readonly PageEntry[])[] = [
  [
    entry('dashboard', 'Início', House, DashboardPage),
    entry('diagnostics', 'Diagnóstico', ScanSearch, onDemand(() => import('../pages/diagnostics/DiagnosticsPage'))),
    entry('tweaks', 'Otimizações', Zap, onDemand(() => import('../pages/tweaks/TweaksPage'))),
    entry('games', 'Jogos', Gamepad2, onDemand(() => import('../pages/games/GamesPage'))),
  ],
  [
    entry('bios', 'BIOS', CircuitBoard, onDemand(() => import('../pages/bios/BiosPage'))),
    entry('overclock', 'Overclock', Flame, onDemand(() => import('../pages/overclock/OverclockPage'))),
  ],
  [
    entry('processes', 'Processos', ListChecks, onDemand(() => import('../pages/processes/ProcessesPage'))),
    entry('startup', 'Inicialização', Power, onDemand(() => import('../pages/startup/StartupPage'))),
    entry('cleanup', 'Limpeza', Trash2, onDemand(() => import('../pages/cleanup/CleanupPage'))),
    entry('ping', 'Ping Boost', Gauge, onDemand(() => import('../pages/ping/PingPage'))),
  ],
];

/** At the sidebar's foot. */
export const settingsEntry: PageEntry = entry(
  'settings',
  'Configurações',
  Settings,
  onDemand(() => import('../pages/settings/SettingsPage')),
);

export const pages: ReadonlyMap<PageId, PageEntry> = new Map(
  [...navGroups.flat(), settingsEntry].map((e) => [e.id, e] as const),
);
