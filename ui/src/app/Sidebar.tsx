import { criticalCount } from '../analysis/checkup';
import { cx } from '../components/cx';
import { initials } from '../lib/format';
import type { PageId } from '../lib/nav';
import { useNav } from '../providers/NavProvider';
import { useScan } from '../providers/ScanProvider';
import { useTweaks } from '../providers/TweaksProvider';
import { ReportEntry, useSignedInUser, type SignedInUser } from './accounts';
import { navGroups, settingsEntry, type PageEntry } from './pages';

function NavItem({ entry, count = 0 }: { entry: PageEntry; count?: number }) {
  const { page, navigate } = useNav();
  const active = page === entry.id;
  const Icon = entry.icon;
  return (
    <button
      type="button"
      className={cx('nav-item', active && 'active')}
      aria-current={active ? 'page' : undefined}
      data-tour={entry.id}
      onClick={() => navigate(entry.id)}
    >
      <Icon size={17} aria-hidden className="nav-icon" />
      <span className="nav-label">{entry.label}</span>
      {count !== 0 && <span className="nav-count">{count}</span>}
    </button>
  );
}

/** The sidebar: the pages in their groups, then report, settings and the user at the foot. */
export function Sidebar() {
  const { pendingRecommended } = useTweaks();
  const { report } = useScan();
  const user = useSignedInUser();
  const counts: Partial<Record<PageId, number>> = {
    tweaks: pendingRecommended.length,
    diagnostics: criticalCount(report),
  };
  return (
    <nav className="sidebar" aria-label="Páginas">
      <div className="sidebar-groups">
        {navGroups.map((group, i) => (
          <div className="nav-group" key={i}>
            {group.map((entry) => (
              <NavItem key={entry.id} entry={entry} count={counts[entry.id]} />
            ))}
          </div>
        ))}
      </div>
      <div className="sidebar-foot">
        <ReportEntry />
        <NavItem entry={settingsEntry} />
        {user && <UserCard user={user} />}
      </div>
    </nav>
  );
}

/** The signed-in user: initials and name; opens the account section of the settings. */
export function UserCard({ user }: { user: Pick<SignedInUser, 'name'> }) {
  const { navigate } = useNav();
  return (
    <button
      type="button"
      className="user-card"
      title="Sua conta e configurações"
      onClick={() => navigate('settings', 'account')}
    >
      <span className="avatar" aria-hidden>
        {initials(user.name)}
      </span>
      <span className="user-name">{user.name}</span>
    </button>
  );
}
