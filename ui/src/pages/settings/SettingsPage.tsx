import type { ComponentType } from 'react';
import { PageHeader } from '../../components';
import { cx } from '../../components/cx';
import { useNav } from '../../providers/NavProvider';
import { AboutSection } from './AboutSection';
import { AccountSection } from './AccountSection';
import { AppearanceSection } from './AppearanceSection';
import { GeneralSection } from './GeneralSection';
import { sectionFor, settingsSections, type SectionId } from './settings';
import './settings.css';

const sections: Record<SectionId, ComponentType> = {
  account: AccountSection,
  general: GeneralSection,
  appearance: AppearanceSection,
  about: AboutSection,
};

/** The account, the app's behaviour, its looks, and what it is (with updates and safety actions). */
export default function SettingsPage() {
  const { section, navigate } = useNav();
  const current = sectionFor(section);
  const Section = sections[current];
  const label = settingsSections.find((s) => s.id === current)?.label ?? '';
  return (
    <div className="page">
      <PageHeader title="Configurações" />
      <div className="settings-layout">
        <nav className="settings-nav" aria-label="Seções das configurações">
          {settingsSections.map(({ id, label: text, icon: Icon }) => (
            <button
              key={id}
              type="button"
              className={cx('settings-nav-item', id === current && 'active')}
              aria-current={id === current ? 'page' : undefined}
              onClick={() => navigate('settings', id)}
            >
              <Icon size={16} aria-hidden />
              {text}
            </button>
          ))}
        </nav>
        {/* A new section mounts afresh: its entry animation runs, and its reads are made again. */}
        <div className="settings-section" key={current}>
          <h2 className="settings-section-title">{label}</h2>
          <Section />
        </div>
      </div>
    </div>
  );
}
