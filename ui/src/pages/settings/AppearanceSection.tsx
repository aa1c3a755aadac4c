import { SettingGroup, SettingRow, Toggle } from '../../components';
import { cx } from '../../components/cx';
import { usePrefs } from '../../providers/PrefsProvider';
import { themeOptions } from './settings';

export function AppearanceSection() {
  const { prefs, setPrefs } = usePrefs();
  return (
    <>
      <SettingGroup title="Tema">
        <div className="theme-tiles">
          {themeOptions.map(({ id, label, icon: Icon }) => (
            <button
              key={id}
              type="button"
              className={cx('theme-tile', prefs.theme === id && 'selected')}
              aria-pressed={prefs.theme === id}
              onClick={() => setPrefs({ theme: id })}
            >
              <span className={cx('theme-preview', `theme-preview-${id}`)} aria-hidden>
                <span className="theme-preview-side" />
                <span className="theme-preview-block" />
                <span className="theme-preview-block short" />
              </span>
              <span className="theme-tile-label">
                <Icon size={15} aria-hidden />
                {label}
              </span>
            </button>
          ))}
        </div>
      </SettingGroup>
      <SettingGroup title="Movimento">
        <SettingRow
          title="Reduzir animações"
          desc="Desliga transições e efeitos de movimento da interface."
          control={
            <Toggle label="Reduzir animações" value={prefs.reduceMotion} onChange={(v) => setPrefs({ reduceMotion: v })} />
          }
        />
      </SettingGroup>
    </>
  );
}
