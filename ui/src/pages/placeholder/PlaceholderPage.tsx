import { Construction } from 'lucide-react';
import { EmptyState, PageHeader } from '../../components';

/** Stands in for a page that is not in this version yet, inside the shell like any other. */
export default function PlaceholderPage({ title }: { title: string }) {
  return (
    <div className="page">
      <PageHeader title={title} />
      <div className="card">
        <EmptyState icon={Construction} title="Em breve" text="Esta parte do Quorvel ainda está sendo preparada." />
      </div>
    </div>
  );
}
